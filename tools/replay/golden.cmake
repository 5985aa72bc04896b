# Runs replay on a committed stream and compares what it prints, a SHA-256 of the pixel array
# of the BMP that it writes and the bytes that it sends back with a committed expectation. The
# pixels are hashed without the file header, so that only a change of the picture counts.
#   cmake -DREPLAY=... -DSTREAM=... -DEXPECTED=... -DWORK=... [-DARGS=a;b] [-DUPDATE=1] -P golden.cmake
# With UPDATE=1 the expectation is written instead; look at the picture before committing it.
execute_process(
    COMMAND ${REPLAY} ${ARGS} --sent=${WORK}.sent ${STREAM} ${WORK}.bmp
    OUTPUT_VARIABLE printed ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "replay failed (${status}): ${errors}")
endif()
string(STRIP "${printed}" printed)

# bfOffBits, little-endian at offset 10, says where the pixel array begins.
file(READ ${WORK}.bmp offset_hex OFFSET 10 LIMIT 4 HEX)
string(SUBSTRING "${offset_hex}" 0 2 b0)
string(SUBSTRING "${offset_hex}" 2 2 b1)
string(SUBSTRING "${offset_hex}" 4 2 b2)
string(SUBSTRING "${offset_hex}" 6 2 b3)
math(EXPR pixel_offset "0x${b3}${b2}${b1}${b0}")
file(READ ${WORK}.bmp size_hex OFFSET 18 LIMIT 8 HEX)
file(READ ${WORK}.bmp pixels OFFSET ${pixel_offset} HEX)
string(SHA256 pixel_hash "${pixels}")
file(READ ${WORK}.sent sent HEX)

set(actual "${printed}\nbmp size ${size_hex}\npixels ${pixel_hash}\nsent ${sent}\n")
if(UPDATE)
    file(WRITE ${EXPECTED} "${actual}")
    return()
endif()
file(READ ${EXPECTED} expected)
if(NOT actual STREQUAL expected)
    message(FATAL_ERROR "replay of ${STREAM} differs from ${EXPECTED}\n"
                        "expected:\n${expected}actual:\n${actual}picture: ${WORK}.bmp")
endif()
