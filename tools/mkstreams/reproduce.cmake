# Writes the golden streams into a scratch folder and compares them byte for byte with the
# committed ones; a committed stream that the tool no longer makes fails too.
#   cmake -DMKSTREAMS=... -DOUT=... -DCOMMITTED=... -P reproduce.cmake
file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}")
execute_process(COMMAND "${MKSTREAMS}" "${OUT}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "mkstreams failed: ${result}")
endif()
file(GLOB made RELATIVE "${OUT}" "${OUT}/*.stream")
file(GLOB committed RELATIVE "${COMMITTED}" "${COMMITTED}/*.stream")
list(SORT made)
list(SORT committed)
if(NOT made STREQUAL committed)
    message(FATAL_ERROR "mkstreams makes ${made}; ${COMMITTED} holds ${committed}")
endif()
foreach(stream IN LISTS made)
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${OUT}/${stream}" "${COMMITTED}/${stream}"
        RESULT_VARIABLE differs)
    if(NOT differs EQUAL 0)
        message(FATAL_ERROR "${COMMITTED}/${stream} differs from what mkstreams makes")
    endif()
endforeach()
