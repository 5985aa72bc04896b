# Shared build settings of the project's own targets.

# The warnings of the project's own code; third-party headers come in as system headers. With
# PONDREL_WERROR (on in every preset, and so in the test command and CI) they are errors.
add_library(pondrel_warnings INTERFACE)
target_compile_options(pondrel_warnings INTERFACE
    -Wall -Wextra -Wformat=2 -Wvla -Wshadow -Wsuggest-override
    -Wzero-as-null-pointer-constant -Wnon-virtual-dtor -Wold-style-cast
    $<$<BOOL:${PONDREL_WERROR}>:-Werror>)

if(PONDREL_SANITIZE OR PONDREL_FUZZ)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()
if(PONDREL_FUZZ)
    # Coverage feedback for libFuzzer in every library that the targets link.
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# pondrel_core_library(NAME SOURCES ... [LIBS ...])
# A static library of the window-free core. Includes are written from the repository root
# ("link/formats.h"), so that a file says which area it reaches into.
function(pondrel_core_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${name} PUBLIC ${ARG_LIBS} PRIVATE pondrel_warnings)
endfunction()

# pondrel_test(NAME SOURCES ... [LIBS ...] [ENVIRONMENT VAR=VALUE])
# One GoogleTest executable, registered with CTest case by case. The first folder of its path
# under tests/ (tests/KIND/..., the source folders again below it, as tests/unit/platform/files)
# says its kind, which becomes the CTest label of each case (ctest -L unit) and chooses its main:
#   unit  window-free; GoogleTest's own main
#   gui   the real forms on Qt's offscreen platform; the shared GUI test main
#   net   network namespaces; the shared GUI test main as well, as they drive the real program
# ENVIRONMENT sets one variable more for every case, such as one that Qt reads only when the
# application is made. One only: the discovered cases take their properties as a flat list.
function(pondrel_test name)
    cmake_parse_arguments(ARG "" "ENVIRONMENT" "SOURCES;LIBS" ${ARGN})
    set(environment ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
    if(ARG_ENVIRONMENT)
        string(REGEX REPLACE "^([^=]+)=" "\\1=set:" modification "${ARG_ENVIRONMENT}")
        list(APPEND environment ENVIRONMENT_MODIFICATION "${modification}")
    endif()
    file(RELATIVE_PATH folder "${PROJECT_SOURCE_DIR}/tests" "${CMAKE_CURRENT_SOURCE_DIR}")
    string(REGEX MATCH "^[^/]+" kind "${folder}")
    if(kind STREQUAL "unit")
        set(main GTest::gtest_main)
    elseif(kind STREQUAL "gui" OR kind STREQUAL "net")
        set(main pondrel_gui_test_main)
    else()
        message(FATAL_ERROR "${name}: a test lives in tests/unit, tests/gui or tests/net, "
                            "not in ${CMAKE_CURRENT_SOURCE_DIR}")
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} ${main} GTest::gmock GTest::gtest
        pondrel_warnings)
    include(GoogleTest)
    # The rows carry their own names (tests/support/case_name.h); their values would only add
    # bytes and pointers to the test names.
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
        PROPERTIES ${environment} LABELS ${kind})
endfunction()

# pondrel_fuzz_target(NAME SOURCES ... [LIBS ...])
# A libFuzzer target (fuzz/ is built in the fuzz configuration only). The test script runs every
# target listed in the file fuzz-targets.txt of the build folder, with its seeds in
# fuzz/corpus/NAME and its dictionary fuzz/NAME.dict.
function(pondrel_fuzz_target name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} pondrel_warnings)
    set_property(GLOBAL APPEND PROPERTY PONDREL_FUZZ_TARGETS ${name})
endfunction()
