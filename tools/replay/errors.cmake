# replay rejects a bad argument, or input it cannot read, with a one-line message and status 2.
#   cmake -DREPLAY=... -DSTREAM=... -DWORK=... -P errors.cmake
set(cases
    "-nosuchswitch|${STREAM}|${WORK}.bmp"
    "--chunk=0|${STREAM}|${WORK}.bmp"
    "--chunk=12x|${STREAM}|${WORK}.bmp"
    "--codepage=65536|${STREAM}|${WORK}.bmp"
    "--codepage=|${STREAM}|${WORK}.bmp"
    "--frobnicate|${STREAM}|${WORK}.bmp"
    "${STREAM}"
    "${STREAM}|${WORK}.bmp|extra.bmp"
    "${WORK}.does-not-exist|${WORK}.bmp"
    "${STREAM}|${WORK}.no-such-dir/out.bmp")
foreach(case IN LISTS cases)
    string(REPLACE "|" ";" arguments "${case}")
    execute_process(COMMAND ${REPLAY} ${arguments}
        OUTPUT_VARIABLE printed ERROR_VARIABLE errors RESULT_VARIABLE status)
    string(REGEX MATCHALL "\n" newlines "${errors}")
    list(LENGTH newlines lines)
    if(NOT status EQUAL 2 OR NOT lines EQUAL 1 OR NOT printed STREQUAL "")
        message(FATAL_ERROR "replay ${case}: status ${status}, printed '${printed}', "
                            "message '${errors}'")
    endif()
endforeach()
