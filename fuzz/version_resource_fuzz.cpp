// Arbitrary bytes as a version block, and as a file that may carry one (an ELF program file or a
// resource module). Every answer must come from inside the bytes, and every walk must end.
#include "about/version_resource.h"
#include "platform/files/resource_file.h"
#include "platform/files/version_block.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);

    const pondrel::VersionResource reader(bytes);
    for (const auto& text : {reader.GetProductName(), reader.GetComments(), reader.GetCompanyName(),
                             reader.GetProductVersion(), reader.GetFileVersion(),
                             reader.GetProgramID(), reader.GetLegalCopyright()}) {
        if (text.size() > size / 2) {
            std::abort();
        }
    }
    if (const auto fixed = pondrel::QueryVersionValue(bytes, u"\\")) {
        if (fixed->bytes.data() < bytes.data() ||
            fixed->bytes.data() + fixed->bytes.size() > bytes.data() + bytes.size()) {
            std::abort();
        }
    }

    const pondrel::MemorySource file(bytes);
    (void)pondrel::IsWellFormedResourceFile(file);
    const std::vector<std::uint8_t> block = pondrel::ReadVersionBlock(file);
    if (block.size() > size) {
        std::abort();
    }
    const pondrel::VersionResource carried(block);
    (void)carried.GetProductName();
    return 0;
}
