/*
 * Picks a file's version block by its first four bytes: an ELF file gives its version section, and
 * a resource module gives its version entry, both read with the same size cap. The path overload
 * opens the file and passes it on; any failure gives an empty vector.
 */
#include "platform/files/version_block.h"

#include "platform/files/elf_section.h"
#include "platform/files/resource_file.h"

#include <array>

namespace pondrel {

std::vector<std::uint8_t> ReadVersionBlock(const ByteSource& file) {
    std::array<std::uint8_t, 4> magic{};
    // When even these four bytes cannot be read, there is no block to look for.
    if (!file.Read(0, magic)) {
        return {};
    }
    std::optional<std::vector<std::uint8_t>> block;
    if (magic == std::array<std::uint8_t, 4>{0x7F, 'E', 'L', 'F'}) {
        block = ReadElfSection(file, VersionSectionName, MaxVersionBlockSize);
    } else if (magic == std::array<std::uint8_t, 4>{'q', 'r', 'e', 's'}) {
        block = ReadResourceFileEntry(file, ModuleVersionEntry, MaxVersionBlockSize);
    }
    return block ? std::move(*block) : std::vector<std::uint8_t>{};
}

std::vector<std::uint8_t> ReadVersionBlock(const std::filesystem::path& file) {
    FileSource source;
    if (!source.Open(file)) {
        return {};
    }
    return ReadVersionBlock(source);
}

} // namespace pondrel
