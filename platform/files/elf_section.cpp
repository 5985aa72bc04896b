#include "platform/files/elf_section.h"

#include "base/byte_reader.h"

#include <algorithm>
#include <array>

namespace pondrel {
namespace {

// e_ident: the magic 0x7F 'E' 'L' 'F', then the class (32 or 64 bit) and the byte order of every
// field after it.
constexpr std::uint64_t IdentClass = 4;  // EI_CLASS
constexpr std::uint64_t IdentData = 5;   // EI_DATA
constexpr std::uint8_t Class32 = 1;      // ELFCLASS32
constexpr std::uint8_t Class64 = 2;      // ELFCLASS64
constexpr std::uint8_t LittleEndian = 1; // ELFDATA2LSB
constexpr std::uint8_t BigEndian = 2;    // ELFDATA2MSB

// Where a field of the file header lies, and how wide it is, in each class. The fields before
// e_shoff (type, machine, version, entry point, e_phoff) have one word-sized member each, so
// the 64-bit class moves it on.
struct Field {
    std::uint64_t offset32;
    std::uint64_t offset64;
    std::size_t width32;
    std::size_t width64;
};
constexpr Field SectionTableOffset = {0x20, 0x28, 4, 8}; // e_shoff: where the section headers are
constexpr Field SectionEntrySize = {0x2E, 0x3A, 2, 2};   // e_shentsize: the size of one of them
constexpr Field SectionCount = {0x30, 0x3C, 2, 2};       // e_shnum: how many (0: see section 0)
constexpr Field SectionNamesIndex = {0x32, 0x3E, 2, 2};  // e_shstrndx: the section of their names
constexpr std::uint64_t FileHeaderSize32 = 52;           // e_ehsize
constexpr std::uint64_t FileHeaderSize64 = 64;

// The fields of a section header that the walk reads. sh_name (the offset of the section's name
// in the names section) and sh_type come first in both classes; sh_flags and sh_addr, a word
// each, come before sh_offset.
constexpr std::uint64_t SectionName = 0;          // sh_name, 4 bytes
constexpr std::uint64_t SectionType = 4;          // sh_type, 4 bytes
constexpr Field SectionOffset = {16, 24, 4, 8};   // sh_offset: where its bytes are in the file
constexpr Field SectionSize = {20, 32, 4, 8};     // sh_size: how many
constexpr Field SectionLink = {24, 40, 4, 4};     // sh_link: for section 0, the real e_shstrndx
constexpr std::uint64_t SectionHeaderSize32 = 40; // the smallest e_shentsize of each class
constexpr std::uint64_t SectionHeaderSize64 = 64;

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
        const std::span field(bytes.data(), std::min(width, bytes.size()));
        if (!file_.Read(offset, field)) {
            return false;
        }
        const auto read = ReadUnsigned(
            field, 0, width, layout_.bigEndian ? ByteOrder::BigEndian : ByteOrder::LittleEndian);
        value = read.value_or(0);
        return read.has_value();
    }

    // A field of the file header, or of a section header that begins at `base`, in this class.
    bool Unsigned(std::uint64_t base, const Field& field, std::uint64_t& value) const {
        return layout_.is64 ? Unsigned(base + field.offset64, field.width64, value)
                            : Unsigned(base + field.offset32, field.width32, value);
    }

    bool Section(std::uint64_t tableOffset, std::uint64_t index, SectionHeader& header) const {
        const std::uint64_t at = tableOffset + index * layout_.sectionHeaderSize;
        std::uint64_t name = 0, type = 0, link = 0;
        if (!Unsigned(at + SectionName, 4, name) || !Unsigned(at + SectionType, 4, type) ||
            !Unsigned(at, SectionOffset, header.offset) ||
            !Unsigned(at, SectionSize, header.size) || !Unsigned(at, SectionLink, link)) {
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
    const std::uint8_t elfClass = ident[IdentClass];
    const std::uint8_t data = ident[IdentData];
    if ((elfClass != Class32 && elfClass != Class64) ||
        (data != LittleEndian && data != BigEndian)) {
        return std::nullopt;
    }
    const bool is64 = elfClass == Class64;
    const Layout layout{is64, data == BigEndian, is64 ? FileHeaderSize64 : FileHeaderSize32,
                        is64 ? SectionHeaderSize64 : SectionHeaderSize32};
    const Reader reader(file, layout);

    std::uint64_t tableOffset = 0, entrySize = 0, count = 0, namesIndex = 0;
    if (!reader.Unsigned(0, SectionTableOffset, tableOffset) ||
        !reader.Unsigned(0, SectionEntrySize, entrySize) ||
        !reader.Unsigned(0, SectionCount, count) ||
        !reader.Unsigned(0, SectionNamesIndex, namesIndex)) {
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
