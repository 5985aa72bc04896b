#include "platform/files/elf_section.h"

#include <array>

namespace pondrel {
namespace {

constexpr std::uint32_t SectionNoBits = 8;      // SHT_NOBITS: no bytes in the file
constexpr std::uint32_t ExtendedIndex = 0xFFFF; // SHN_XINDEX
// More sections than this is no program we built; it also bounds the walk of a hostile table.
constexpr std::uint64_t MaxSections = 1u << 16;

// The fields of the file and section headers that the walk needs, wherever the class puts them.
struct Layout {
    bool is64;
    bool bigEndian;
    std::uint64_t headerSize;
    std::uint64_t sectionHeaderSize;
};

struct SectionHeader {
    std::uint32_t name = 0;
    std::uint32_t type = 0;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint32_t link = 0;
};

class Reader {
public:
    Reader(const ByteSource& file, const Layout& layout) : file_(file), layout_(layout) {}

    bool Unsigned(std::uint64_t offset, std::size_t width, std::uint64_t& value) const {
        std::array<std::uint8_t, 8> bytes{};
        if (!file_.Read(offset, std::span(bytes.data(), width))) {
            return false;
        }
        value = 0;
        for (std::size_t i = 0; i < width; ++i) {
            const std::size_t at = layout_.bigEndian ? i : width - 1 - i;
            value = (value << 8) | bytes[at];
        }
        return true;
    }

    // Offsets of the fields inside a section header of this class.
    bool Section(std::uint64_t tableOffset, std::uint64_t index, SectionHeader& header) const {
        const std::uint64_t at = tableOffset + index * layout_.sectionHeaderSize;
        const std::size_t word = layout_.is64 ? 8 : 4;
        const std::uint64_t offsetField = layout_.is64 ? 24 : 16;
        const std::uint64_t sizeField = layout_.is64 ? 32 : 20;
        const std::uint64_t linkField = layout_.is64 ? 40 : 24;
        std::uint64_t name = 0, type = 0, link = 0;
        if (!Unsigned(at, 4, name) || !Unsigned(at + 4, 4, type) ||
            !Unsigned(at + offsetField, word, header.offset) ||
            !Unsigned(at + sizeField, word, header.size) || !Unsigned(at + linkField, 4, link)) {
            return false;
        }
        header.name = static_cast<std::uint32_t>(name);
        header.type = static_cast<std::uint32_t>(type);
        header.link = static_cast<std::uint32_t>(link);
        return true;
    }

    // Whether the zero-terminated name at `offset` of the string table is `wanted`.
    bool NameIs(const SectionHeader& strings, std::uint32_t offset, std::string_view wanted) const {
        if (offset >= strings.size || wanted.size() + 1 > strings.size - offset) {
            return false;
        }
        std::vector<std::uint8_t> bytes(wanted.size() + 1);
        if (!file_.Read(strings.offset + offset, bytes)) {
            return false;
        }
        return bytes.back() == 0 && std::string_view(reinterpret_cast<const char*>(bytes.data()),
                                                     wanted.size()) == wanted;
    }

private:
    const ByteSource& file_;
    const Layout& layout_;
};

bool Contained(const ByteSource& file, std::uint64_t offset, std::uint64_t size) {
    return offset <= file.Size() && size <= file.Size() - offset;
}

} // namespace

std::optional<std::vector<std::uint8_t>>
ReadElfSection(const ByteSource& file, std::string_view name, std::size_t maxSize) {
    std::array<std::uint8_t, 6> ident{};
    if (!file.Read(0, ident) || ident[0] != 0x7F || ident[1] != 'E' || ident[2] != 'L' ||
        ident[3] != 'F') {
        return std::nullopt;
    }
    if ((ident[4] != 1 && ident[4] != 2) || (ident[5] != 1 && ident[5] != 2)) {
        return std::nullopt;
    }
    const bool is64 = ident[4] == 2;
    const Layout layout{is64, ident[5] == 2, is64 ? 64u : 52u, is64 ? 64u : 40u};
    const Reader reader(file, layout);

    std::uint64_t tableOffset = 0, entrySize = 0, count = 0, namesIndex = 0;
    if (!reader.Unsigned(is64 ? 0x28 : 0x20, is64 ? 8 : 4, tableOffset) ||
        !reader.Unsigned(is64 ? 0x3A : 0x2E, 2, entrySize) ||
        !reader.Unsigned(is64 ? 0x3C : 0x30, 2, count) ||
        !reader.Unsigned(is64 ? 0x3E : 0x32, 2, namesIndex)) {
        return std::nullopt;
    }
    if (tableOffset == 0 || entrySize < layout.sectionHeaderSize) {
        return std::nullopt;
    }
    // Walk with the entry size the file states; it may be larger than the fields we read.
    Layout walking = layout;
    walking.sectionHeaderSize = entrySize;
    const Reader table(file, walking);

    SectionHeader first;
    if (!Contained(file, tableOffset, entrySize) || !table.Section(tableOffset, 0, first)) {
        return std::nullopt;
    }
    // With very many sections the real count and string table index live in section 0.
    if (count == 0) {
        count = first.size;
    }
    if (namesIndex == ExtendedIndex) {
        namesIndex = first.link;
    }
    if (count == 0 || count > MaxSections || namesIndex >= count ||
        !Contained(file, tableOffset, count * entrySize)) {
        return std::nullopt;
    }
    SectionHeader names;
    if (!table.Section(tableOffset, namesIndex, names) || names.type == SectionNoBits ||
        !Contained(file, names.offset, names.size)) {
        return std::nullopt;
    }
    for (std::uint64_t i = 0; i < count; ++i) {
        SectionHeader section;
        if (!table.Section(tableOffset, i, section)) {
            return std::nullopt;
        }
        if (section.type == SectionNoBits || !table.NameIs(names, section.name, name)) {
            continue;
        }
        if (section.size > maxSize || !Contained(file, section.offset, section.size)) {
            return std::nullopt;
        }
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(section.size));
        if (!file.Read(section.offset, bytes)) {
            return std::nullopt;
        }
        return bytes;
    }
    return std::nullopt;
}

} // namespace pondrel
