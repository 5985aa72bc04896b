# Regenerates the font block into the build folder and compares it byte for byte with the
# committed one. Exits with 77 (skipped) when the unifont package is not installed.
if(NOT EXISTS "${UNIFONT_DIR}/unifont_jp.hex" OR NOT EXISTS "${UNIFONT_DIR}/unifont.hex")
    message("unifont is not installed; nothing to compare with")
    cmake_language(EXIT 77)
endif()
execute_process(
    COMMAND "${MKFONTS}" "${UNIFONT_DIR}/unifont_jp.hex" "${UNIFONT_DIR}/unifont.hex" "${OUT}"
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "mkfonts failed: ${result}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${OUT}" "${COMMITTED}"
    RESULT_VARIABLE differs)
if(NOT differs EQUAL 0)
    message(FATAL_ERROR "${COMMITTED} differs from what mkfonts makes of the installed font")
endif()
