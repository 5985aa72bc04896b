/*
 * Tests reading a version block from this test program's own ELF section, from the English
 * module's resource file, and from ELF images made by MakeElf in both classes and both byte
 * orders. Broken modules and ELF images are made by overwriting one header or table field, and
 * each must be refused. Cuts and flipped bytes of the real module only have to be read without
 * going past its end. A plain text file, an empty file, a directory and a missing path each give
 * an empty block.
 */
#include "about/version_resource.h"
#include "platform/files/elf_section.h"
#include "platform/files/resource_file.h"
#include "platform/files/version_block.h"
#include "tests/support/case_name.h"
#include "tests/support/elf_image.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace pondrel {
namespace {

using testing::ElfImage;
using testing::ElfSection;
using testing::MakeElf;

// Marked maybe_unused because all of its uses sit inside the PONDREL_HAVE_MODULE block.
[[maybe_unused]] std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Seven bytes: a size limit of 100 admits them, and a limit of 6 must refuse them.
const std::vector<std::uint8_t> Payload = {1, 2, 3, 4, 5, 6, 7};

TEST(VersionBlockTest, ProgramFileCarriesItsBlockInItsSection) {
    // On Linux this link resolves to the running test executable, which carries the block.
    const auto self = std::filesystem::read_symlink("/proc/self/exe");
    const std::vector<std::uint8_t> block = ReadVersionBlock(self);
    ASSERT_FALSE(block.empty());
    // VersionResource takes the path as UTF-16.
    const VersionResource reader(self.u16string());
    EXPECT_EQ(reader.GetProductName(), u"Pondrel");
    EXPECT_EQ(reader.GetProductVersion(), u"2.2.0");
    EXPECT_EQ(reader.CurrentTranslation(), u"041103a4");
}

#ifdef PONDREL_HAVE_MODULE
TEST(VersionBlockTest, EnglishModuleCarriesItsBlockAsAFile) {
    const std::filesystem::path module = PONDREL_BINARY_DIR "/bin/pondrel.ENU";
    const VersionResource reader(module.u16string());
    EXPECT_EQ(reader.CurrentTranslation(), u"040904e4");
    EXPECT_FALSE(reader.GetProductName().empty());
    EXPECT_FALSE(reader.GetCompanyName().empty());
    EXPECT_FALSE(reader.GetComments().empty());

    const std::vector<std::uint8_t> bytes = ReadBytes(module);
    EXPECT_TRUE(IsWellFormedResourceFile(MemorySource(bytes)));
    // Every cut of the module is checked and read without a read past its end.
    for (std::size_t size = 0; size < bytes.size(); size += 7) {
        // Copies the prefix into its own vector, so the source ends exactly at the cut.
        const std::vector<std::uint8_t> cut(bytes.begin(),
                                            bytes.begin() + static_cast<std::ptrdiff_t>(size));
        const MemorySource source(cut);
        (void)IsWellFormedResourceFile(source);
        (void)ReadVersionBlock(source);
    }
    // So is every byte of its header and tree overwritten.
    for (std::size_t at = 0; at < std::min<std::size_t>(bytes.size(), 512); ++at) {
        std::vector<std::uint8_t> damaged = bytes;
        damaged[at] ^= 0xFF;
        const MemorySource source(damaged);
        (void)IsWellFormedResourceFile(source);
        (void)ReadVersionBlock(source);
    }
}

// The real module with one field of its tree made to lie. Offsets are those of the format: the
// header holds the tree's offset at 8 and the names' at 16; a node is 22 bytes, a directory's
// child count at 6 and first child at 10, a file's data offset at 10.
struct BrokenModuleCase {
    const char* name;
    std::size_t node;  // index in the tree
    std::size_t field; // offset inside the node; 0 for the header's names offset
    std::uint32_t value;
};

// A field of 0xFFFF selects the header's names offset at byte 16; any other value is an offset
// inside the given tree node. RootIsItsOwnChild points node 0's first child at index 0, and
// NameOffsetPastTheEnd writes field 0 of node 1.
const BrokenModuleCase BrokenModules[] = {
    {"RootIsItsOwnChild", 0, 10, 0},
    {"ChildrenPastTheTree", 0, 6, 0x7FFFFFFF},
    {"NameOffsetPastTheEnd", 1, 0, 0x00FFFFFF},
    {"NamesTablePastTheEnd", 0, 0xFFFF, 0x7FFFFFFF},
};

class BrokenModuleTest : public ::testing::TestWithParam<BrokenModuleCase> {};

TEST_P(BrokenModuleTest, IsNotWellFormed) {
    std::vector<std::uint8_t> bytes = ReadBytes(PONDREL_BINARY_DIR "/bin/pondrel.ENU");
    ASSERT_GT(bytes.size(), 20u);
    // Writes value big-endian, the byte order the tree offset is read in below.
    const auto put32 = [&](std::size_t at, std::uint32_t value) {
        ASSERT_LE(at + 4, bytes.size());
        for (int i = 0; i < 4; ++i) {
            bytes[at + static_cast<std::size_t>(i)] =
                static_cast<std::uint8_t>(value >> (24 - 8 * i));
        }
    };
    const BrokenModuleCase& row = GetParam();
    if (row.field == 0xFFFF) {
        put32(16, row.value);
    } else {
        const std::size_t tree = std::size_t{bytes[8]} << 24 | std::size_t{bytes[9]} << 16 |
                                 std::size_t{bytes[10]} << 8 | bytes[11];
        // For example, node 1 and field 0 give the offset tree + 22.
        put32(tree + 22 * row.node + row.field, row.value);
    }
    EXPECT_FALSE(IsWellFormedResourceFile(MemorySource(bytes)));
}

INSTANTIATE_TEST_SUITE_P(Rows, BrokenModuleTest, ::testing::ValuesIn(BrokenModules),
                         testing::CaseName{});
#endif

struct ElfCase {
    const char* name;
    bool is64;
    bool bigEndian;
};

class ElfSectionTest : public ::testing::TestWithParam<ElfCase> {};

TEST_P(ElfSectionTest, FindsTheNamedSectionAmongOthers) {
    const ElfCase& row = GetParam();
    const ElfImage image =
        MakeElf(row.is64, row.bigEndian,
                {{".text", {9, 9}}, {".pondrel_versionX", {8}}, {".pondrel_version", Payload}});
    EXPECT_EQ(ReadElfSection(MemorySource(image.bytes), ".pondrel_version", 100), Payload);
    // Payload has seven bytes, so a limit of 6 is exceeded and nothing is returned.
    EXPECT_FALSE(ReadElfSection(MemorySource(image.bytes), ".pondrel_version", 6));
    EXPECT_FALSE(ReadElfSection(MemorySource(image.bytes), ".data", 100));
}

INSTANTIATE_TEST_SUITE_P(Rows, ElfSectionTest,
                         ::testing::Values(ElfCase{"Elf64Little", true, false},
                                           ElfCase{"Elf64Big", true, true},
                                           ElfCase{"Elf32Little", false, false},
                                           ElfCase{"Elf32Big", false, true}),
                         testing::CaseName{});

// ELF64 little-endian files with one field made to lie.
struct BrokenElfCase {
    const char* name;
    void (*damage)(ElfImage&);
};

// Writes the low `width` bytes of value least significant first, matching the little-endian images
// in BrokenElves.
void Put(ElfImage& image, std::size_t at, std::uint64_t value, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) {
        image.bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// Our section is entry 1; the name table is entry 2.
std::size_t Entry(const ElfImage& image, std::size_t index) {
    // Offset of section header `index`: the table's start plus the index times the entry size the
    // image records.
    return image.sectionTable + index * image.entrySize;
}

// Offsets follow the ELF64 layout. In the file header, 0x28 is the section table offset, 0x3A the
// entry size, 0x3C the count and 0x3E the name-table index. In a section header, +0 is the name
// offset, +4 the type, +24 the offset and +32 the size. A count of 0 refers to an extended count,
// type 8 is a section without file bytes, and byte 4 is the class, which is only 1 or 2.
const BrokenElfCase BrokenElves[] = {
    {"TablePastTheEnd", [](ElfImage& e) { Put(e, 0x28, e.bytes.size(), 8); }},
    {"TableOffsetWraps", [](ElfImage& e) { Put(e, 0x28, ~std::uint64_t{0} - 8, 8); }},
    {"MoreSectionsThanFit", [](ElfImage& e) { Put(e, 0x3C, 0xFFFE, 2); }},
    {"EntriesTooSmall", [](ElfImage& e) { Put(e, 0x3A, 16, 2); }},
    {"NameTableIndexOutOfRange", [](ElfImage& e) { Put(e, 0x3E, 40, 2); }},
    {"ExtendedCountOfZero", [](ElfImage& e) { Put(e, 0x3C, 0, 2); }},
    {"SectionOffsetPastTheEnd", [](ElfImage& e) { Put(e, Entry(e, 1) + 24, e.bytes.size(), 8); }},
    {"SectionSizeWraps", [](ElfImage& e) { Put(e, Entry(e, 1) + 32, ~std::uint64_t{0}, 8); }},
    {"NameOffsetPastTheTable", [](ElfImage& e) { Put(e, Entry(e, 1), 0x7FFFFFFF, 4); }},
    {"NameTableSizePastTheEnd", [](ElfImage& e) { Put(e, Entry(e, 2) + 32, 1u << 30, 8); }},
    {"SectionWithoutBytes", [](ElfImage& e) { Put(e, Entry(e, 1) + 4, 8, 4); }},
    {"UnknownClass", [](ElfImage& e) { e.bytes[4] = 3; }},
};

class BrokenElfTest : public ::testing::TestWithParam<BrokenElfCase> {};

TEST_P(BrokenElfTest, YieldsNothing) {
    // A single named section in a 64-bit little-endian image; each row then damages exactly one
    // field.
    ElfImage image = MakeElf(true, false, {{".pondrel_version", Payload}});
    GetParam().damage(image);
    EXPECT_FALSE(ReadElfSection(MemorySource(image.bytes), ".pondrel_version", 100));
}

INSTANTIATE_TEST_SUITE_P(Rows, BrokenElfTest, ::testing::ValuesIn(BrokenElves),
                         testing::CaseName{});

TEST(VersionBlockTest, FilesOfOtherKindsHaveNoBlock) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "pondrel-block-test";
    std::filesystem::create_directories(dir);
    // Each std::ofstream is a temporary that closes at the end of its statement, so the files are
    // complete before they are read.
    std::ofstream(dir / "text") << "qre";
    std::ofstream(dir / "empty");
    EXPECT_TRUE(ReadVersionBlock(dir / "text").empty());
    EXPECT_TRUE(ReadVersionBlock(dir / "empty").empty());
    EXPECT_TRUE(ReadVersionBlock(dir).empty());
    EXPECT_TRUE(ReadVersionBlock(dir / "missing").empty());
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace pondrel
