# pondrel_net_test(NAME COMMAND command... [BED option...]): a CTest test that runs the command
# inside a test bed of its own (tests/net/testbed with the options after BED), labelled net.
# The test bed needs root; ./test runs the net tests through sudo when it is not root.
include_guard(GLOBAL)
function(pondrel_net_test name)
    cmake_parse_arguments(ARG "" "" "COMMAND;BED" ${ARGN})
    add_test(NAME ${name} COMMAND "${PROJECT_SOURCE_DIR}/tests/net/testbed" ${ARG_BED} --
                                  ${ARG_COMMAND})
    set_tests_properties(${name} PROPERTIES LABELS net)
endfunction()
