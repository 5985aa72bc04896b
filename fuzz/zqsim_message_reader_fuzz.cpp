// Arbitrary bytes from a TCP client, in arbitrary read sizes, through zqsim's reader: the lines
// must not depend on how the bytes were cut.
#include "tools/zqsim/message_reader.h"

#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider fdp(data, size);
    const auto chunk = fdp.ConsumeIntegralInRange<std::size_t>(1, 64);
    const std::string bytes = fdp.ConsumeRemainingBytesAsString();

    zqsim::MessageReader whole;
    std::vector<std::string> wholeLines;
    whole.Take(bytes, wholeLines);

    zqsim::MessageReader cut;
    std::vector<std::string> cutLines;
    for (std::size_t at = 0; at < bytes.size(); at += chunk) {
        cut.Take(std::string_view(bytes).substr(at, chunk), cutLines);
    }
    if (wholeLines != cutLines || whole.DroppedBytes() != cut.DroppedBytes()) {
        std::abort();
    }
    return 0;
}
