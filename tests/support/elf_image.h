#pragma once

// Small ELF files for tests: a file header, the given sections with their contents, a section
// name table and the section header table, in either class and byte order.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace pondrel::testing {

struct ElfImage {
    std::vector<std::uint8_t> bytes;
    std::size_t sectionTable = 0; // offset of the section header table
    std::size_t entrySize = 0;
};

struct ElfSection {
    std::string name;
    std::vector<std::uint8_t> contents;
    std::uint32_t type = 1; // SHT_PROGBITS
};

inline ElfImage MakeElf(bool is64, bool bigEndian, const std::vector<ElfSection>& sections) {
    ElfImage image;
    auto& out = image.bytes;
    const auto put = [&](std::size_t at, std::uint64_t value, std::size_t width) {
        for (std::size_t i = 0; i < width; ++i) {
            const std::size_t shift = 8 * (bigEndian ? width - 1 - i : i);
            out[at + i] = static_cast<std::uint8_t>(value >> shift);
        }
    };
    const std::size_t headerSize = is64 ? 64 : 52;
    out.assign(headerSize, 0);
    out[0] = 0x7F;
    out[1] = 'E';
    out[2] = 'L';
    out[3] = 'F';
    out[4] = is64 ? 2 : 1;
    out[5] = bigEndian ? 2 : 1;
    out[6] = 1;

    // Contents first, then the name table: ".shstrtab" and every section's name.
    std::vector<std::pair<std::size_t, std::size_t>> places; // offset, size
    for (const auto& section : sections) {
        places.push_back({out.size(), section.contents.size()});
        out.insert(out.end(), section.contents.begin(), section.contents.end());
    }
    std::string names(1, '\0');
    std::vector<std::size_t> nameOffsets;
    for (const auto& section : sections) {
        nameOffsets.push_back(names.size());
        names += section.name + '\0';
    }
    const std::size_t namesName = names.size();
    names += ".shstrtab";
    names += '\0';
    const std::size_t namesAt = out.size();
    out.insert(out.end(), names.begin(), names.end());
    while (out.size() % 8 != 0) {
        out.push_back(0);
    }

    image.sectionTable = out.size();
    image.entrySize = is64 ? 64 : 40;
    const std::size_t count = sections.size() + 2; // the null section, ours, the name table
    out.resize(out.size() + count * image.entrySize, 0);
    const auto entry = [&](std::size_t index, std::size_t name, std::uint32_t type,
                           std::size_t offset, std::size_t size) {
        const std::size_t at = image.sectionTable + index * image.entrySize;
        put(at, name, 4);
        put(at + 4, type, 4);
        put(at + (is64 ? 24 : 16), offset, is64 ? 8 : 4);
        put(at + (is64 ? 32 : 20), size, is64 ? 8 : 4);
    };
    for (std::size_t i = 0; i < sections.size(); ++i) {
        entry(i + 1, nameOffsets[i], sections[i].type, places[i].first, places[i].second);
    }
    entry(count - 1, namesName, 3 /* SHT_STRTAB */, namesAt, names.size());

    put(is64 ? 0x28 : 0x20, image.sectionTable, is64 ? 8 : 4); // e_shoff
    put(is64 ? 0x3A : 0x2E, image.entrySize, 2);               // e_shentsize
    put(is64 ? 0x3C : 0x30, count, 2);                         // e_shnum
    put(is64 ? 0x3E : 0x32, count - 1, 2);                     // e_shstrndx
    return image;
}

} // namespace pondrel::testing
