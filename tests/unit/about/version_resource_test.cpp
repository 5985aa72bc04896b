/*
 * Checks VersionResource on version blocks serialized from text descriptions by the mkversion
 * writer, and on hand-built nodes whose lengths lie. The lookup rows cover which string table
 * answers a key: first the one named by the first translation entry, then the English table, with
 * keys compared without regard to case. The damaged rows, the cut and overwritten real block, and
 * the deep chain check that every answer comes from within the bytes. A file that cannot be read
 * gives no block and empty texts.
 */
#include "about/version_resource.h"
#include "tests/support/case_name.h"
#include "tools/mkversion/version_writer.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace pondrel {
namespace {

// Parses a description, builds the version tree and serializes it to the bytes that a reader
// takes; a parse or serialize failure is reported as a failure of the calling test.
std::vector<std::uint8_t> BlockFrom(std::string_view description) {
    std::string error;
    const auto parsed = ParseVersionDescription(description, error);
    EXPECT_TRUE(parsed) << error;
    const auto bytes = SerializeVersionNode(BuildVersionInfo(*parsed));
    EXPECT_TRUE(bytes);
    return *bytes;
}

// Reads a whole file as text; a file that cannot be opened gives an empty string.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(VersionResourceTest, ProgramBlockAnswersFromTheTableNamedInCapitals) {
    const VersionResource reader(
        BlockFrom(ReadText(PONDREL_BINARY_DIR "/resources/version/pondrel.ver")));
    // The translation is reported as lower-case hex: language 0411, then code page 03a4, which is
    // 932.
    EXPECT_EQ(reader.CurrentTranslation(), u"041103a4");
    EXPECT_EQ(reader.GetProductName(), u"Pondrel");
    EXPECT_EQ(reader.GetProductVersion(), u"2.2.0");
    EXPECT_EQ(reader.GetFileVersion(), u"2.2.0.1");
    EXPECT_EQ(reader.GetCompanyName(), u"Varnel電子工業(株)");
    EXPECT_EQ(reader.GetLegalCopyright(), u"Copyright (C) 2019-2026");
    EXPECT_FALSE(reader.GetProgramID().empty());
    EXPECT_EQ(reader.GetComments(), u"");
    EXPECT_EQ(reader.GetString(u"OriginalFilename"), u"Pondrel.exe");

    // The fixed part: file version 2.2.0.1, product version 2.2.0.0.
    const std::vector<std::uint8_t> block =
        BlockFrom(ReadText(PONDREL_BINARY_DIR "/resources/version/pondrel.ver"));
    // The key made of a lone backslash yields the fixed part, which must be 52 bytes long.
    const auto fixed = QueryVersionValue(block, u"\\");
    ASSERT_TRUE(fixed);
    ASSERT_EQ(fixed->bytes.size(), 52u);
    // Assembles the little-endian 32-bit word at that byte offset: the bytes BD 04 EF FE give
    // 0xFEEF04BD.
    const auto word = [&](std::size_t at) {
        return std::uint32_t{fixed->bytes[at]} | std::uint32_t{fixed->bytes[at + 1]} << 8 |
               std::uint32_t{fixed->bytes[at + 2]} << 16 |
               std::uint32_t{fixed->bytes[at + 3]} << 24;
    };
    EXPECT_EQ(word(0), 0xFEEF04BDu);
    EXPECT_EQ(word(8), 0x00020002u);
    EXPECT_EQ(word(12), 0x00000001u);
    EXPECT_EQ(word(16), 0x00020002u);
    EXPECT_EQ(word(20), 0x00000000u);
}

struct LookupCase {
    const char* name;
    const char* description;
    const char16_t* key;
    const char16_t* expected;
    const char16_t* translation;
};

// The only translation entry names the Japanese table: 0x0411 and 932 (0x03A4) form the key
// 041103a4. The English table 040904e4 holds a key that the Japanese one lacks.
constexpr const char* BothTables = R"(
[translation]
entry = 0x0411 932
[strings 040904e4]
ProductName = English
Only = only in English
[strings 041103a4]
ProductName = 日本語
)";

// expected is the key's value, and translation is the table key that the reader reports. Code
// pages given in decimal become four hex digits: 1252 is 04e4 and 1200 is 04b0, so "0x0407 1252"
// reports 040704e4 even though only the English table exists to answer. Without a translation
// table there is no block, and the reader still reports 041103a4.
const LookupCase Lookups[] = {
    {"OwnTableComesFirst", BothTables, u"ProductName", u"日本語", u"041103a4"},
    {"MissingKeyFallsBackToEnglishTable", BothTables, u"Only", u"only in English", u"041103a4"},
    {"KeysIgnoreCase", BothTables, u"pRODUCTnAME", u"日本語", u"041103a4"},
    {"MissingEverywhereIsEmpty", BothTables, u"Comments", u"", u"041103a4"},
    {"TranslationOfAMissingTableUsesEnglish",
     "[translation]\nentry = 0x0407 1252\n[strings 040904E4]\nProductName = English\n",
     u"ProductName", u"English", u"040704e4"},
    {"EnglishTranslationMissingKeyIsEmpty",
     "[translation]\nentry = 0x0409 0x04e4\n[strings 040904e4]\nProductName = E\n", u"Comments",
     u"", u"040904e4"},
    {"PresentButEmptyValueIsEmpty",
     "[translation]\nentry = 0x0411 932\n[strings 041103A4]\nComments =\n", u"Comments", u"",
     u"041103a4"},
    {"OnlyTheFirstEntryNamesTheTable",
     "[translation]\nentry = 0x0409 1200\nentry = 0x0411 932\n[strings 041103a4]\nA = second\n"
     "[strings 040904b0]\nA = first\n",
     u"A", u"first", u"040904b0"},
    {"NoTranslationTableIsNoBlock", "[strings 041103A4]\nProductName = Pondrel\n", u"ProductName",
     u"", u"041103a4"},
    {"LineFeedInAValueSurvives",
     "[translation]\nentry = 0x0411 932\n[strings 041103A4]\nLegalCopyright = a\\nb\n",
     u"LegalCopyright", u"a\nb", u"041103a4"},
};

class VersionLookupTest : public ::testing::TestWithParam<LookupCase> {};

TEST_P(VersionLookupTest, AnswersTheKey) {
    const LookupCase& row = GetParam();
    const VersionResource reader(BlockFrom(row.description));
    EXPECT_EQ(reader.GetString(row.key), row.expected);
    EXPECT_EQ(reader.CurrentTranslation(), row.translation);
}

INSTANTIATE_TEST_SUITE_P(Rows, VersionLookupTest, ::testing::ValuesIn(Lookups),
                         testing::CaseName{});

// Hand-made nodes for the damaged blocks below: header, key, padding, value, children.
std::vector<std::uint8_t> Node(std::uint16_t length, std::uint16_t valueLength, std::uint16_t type,
                               std::u16string_view key, std::vector<std::uint8_t> tail) {
    std::vector<std::uint8_t> out;
    const auto put16 = [&](std::uint16_t v) {
        out.push_back(static_cast<std::uint8_t>(v & 0xFF));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    // Three little-endian 16-bit words come first: length, value length and type. Callers pass a
    // length of 0 and let WithLength fill it in.
    put16(length);
    put16(valueLength);
    put16(type);
    for (const char16_t c : key) {
        put16(c);
    }
    put16(0);
    // The key and its terminating zero are padded to a multiple of four bytes, so a one-letter key
    // "A" gives a 12-byte head: 6 bytes of header, 4 of key and zero, and 2 of padding.
    while (out.size() % 4 != 0) {
        out.push_back(0);
    }
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

// Writes the node's real size into its first two bytes, low byte first; the size must stay below
// 65536 to fit, which the deep-nesting test keeps by its 60000 bound.
std::vector<std::uint8_t> WithLength(std::vector<std::uint8_t> node) {
    node[0] = static_cast<std::uint8_t>(node.size() & 0xFF);
    node[1] = static_cast<std::uint8_t>(node.size() >> 8);
    return node;
}

// Pads before each part, so every part begins at a multiple of four bytes from the start.
std::vector<std::uint8_t> Concat(std::vector<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> out;
    for (auto& part : parts) {
        while (out.size() % 4 != 0) {
            out.push_back(0);
        }
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// The Translation value is 0x0411 and then 0x03A4, each low byte first, naming the table 041103a4
// that Strings below builds.
const std::vector<std::uint8_t> Translation932 = WithLength(Node(
    0, 0, 1, u"VarFileInfo", WithLength(Node(0, 4, 0, u"Translation", {0x11, 0x04, 0xA4, 0x03}))));

// Builds a VS_VERSION_INFO root whose children are aligned by Concat and whose length covers them
// all.
std::vector<std::uint8_t> Root(std::vector<std::vector<std::uint8_t>> children) {
    return WithLength(Node(0, 0, 0, u"VS_VERSION_INFO", Concat(std::move(children))));
}

// Wraps one string node in the table 041103a4 inside StringFileInfo, each level with its true
// length.
std::vector<std::uint8_t> Strings(std::vector<std::uint8_t> string) {
    return WithLength(Node(0, 0, 1, u"StringFileInfo",
                           WithLength(Node(0, 0, 1, u"041103a4", std::move(string)))));
}

// Blocks whose lengths lie; each must give its answer without a read outside the bytes.
struct DamagedCase {
    const char* name;
    std::vector<std::uint8_t> block;
    const char16_t* expectedProductName;
    bool hasBlock;
};

std::vector<DamagedCase> DamagedCases() {
    // Encodes the text two bytes per character, low byte first, with an optional terminating zero;
    // u"abc" with the terminator is eight bytes.
    const auto text = [](std::u16string_view s, bool terminate) {
        std::vector<std::uint8_t> bytes;
        for (const char16_t c : s) {
            bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
            bytes.push_back(static_cast<std::uint8_t>(c >> 8));
        }
        if (terminate) {
            bytes.push_back(0);
            bytes.push_back(0);
        }
        return bytes;
    };
    std::vector<DamagedCase> cases;
    cases.push_back({"WellFormed",
                     Root({Translation932,
                           Strings(WithLength(Node(0, 4, 1, u"ProductName", text(u"abc", true))))}),
                     u"abc", true});
    // A value length of 900 reaches far past the node, yet the text is still read as abc, bounded
    // by the node's own bytes.
    cases.push_back({"ValueLengthPastItsNode",
                     Root({Translation932, Strings(WithLength(Node(0, 900, 1, u"ProductName",
                                                                   text(u"abc", false))))}),
                     u"abc", true});
    // Value lengths count two-byte units: 4 covers abc and its terminator, so 2 keeps only ab.
    cases.push_back({"ValueLengthShortensTheText",
                     Root({Translation932,
                           Strings(WithLength(Node(0, 2, 1, u"ProductName", text(u"abc", true))))}),
                     u"ab", true});
    cases.push_back({"ZeroValueLengthIsEmpty",
                     Root({Translation932,
                           Strings(WithLength(Node(0, 0, 1, u"ProductName", text(u"abc", true))))}),
                     u"", true});
    {
        auto string = WithLength(Node(0, 4, 1, u"ProductName", text(u"abc", true)));
        // A zero length in the child's header ends the table's list of children, so ProductName is
        // not found, although the block still is.
        string[0] = 0;
        string[1] = 0;
        cases.push_back(
            {"ZeroLengthChildEndsTheList", Root({Translation932, Strings(string)}), u"", true});
    }
    {
        auto string = WithLength(Node(0, 4, 1, u"ProductName", text(u"abc", true)));
        // Read low byte first, F0 FF is 65520 bytes, far more than the table that holds the child.
        string[0] = 0xF0;
        string[1] = 0xFF;
        cases.push_back(
            {"ChildLongerThanItsParent", Root({Translation932, Strings(string)}), u"", true});
    }
    {
        auto root = Root({Translation932});
        // The root's length of 65535 exceeds the bytes, so the reader takes no block at all.
        root[0] = 0xFF;
        root[1] = 0xFF;
        cases.push_back({"RootLongerThanTheBytes", root, u"", false});
    }
    {
        // A key that runs to the end of its node without its terminating zero.
        std::vector<std::uint8_t> bare = {0, 0, 0, 0, 1, 0, 'P', 0, 'r', 0, 'o', 0};
        // The header gives the node's 12 bytes, a value length of 0 and type 1, and the key "Pro"
        // runs to the node's end with no zero after it.
        bare[0] = static_cast<std::uint8_t>(bare.size());
        cases.push_back({"KeyWithoutTerminator", Root({Translation932, Strings(bare)}), u"", true});
    }
    {
        // The Translation value holds only the language 0x0411 and no code page, which leaves the
        // reader with no block.
        std::vector<std::uint8_t> shortTranslation = WithLength(
            Node(0, 0, 1, u"VarFileInfo", WithLength(Node(0, 2, 0, u"Translation", {0x11, 0x04}))));
        cases.push_back({"TranslationShorterThanOneEntry", Root({shortTranslation}), u"", false});
    }
    cases.push_back({"Empty", {}, u"", false});
    // Seven bytes whose length field says 7, with the key cut off after one byte.
    cases.push_back({"OddSizedScrap", {7, 0, 0, 0, 0, 0, 'V'}, u"", false});
    return cases;
}

class DamagedBlockTest : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedBlockTest, AnswersWithinTheBytes) {
    const DamagedCase& row = GetParam();
    // A block of exactly its size on the heap, so that a read past it is caught by ASan.
    const VersionResource reader(std::vector<std::uint8_t>(row.block));
    EXPECT_EQ(reader.HasBlock(), row.hasBlock);
    EXPECT_EQ(reader.GetProductName(), row.expectedProductName);
}

INSTANTIATE_TEST_SUITE_P(Rows, DamagedBlockTest, ::testing::ValuesIn(DamagedCases()),
                         testing::CaseName{});

TEST(DamagedBlockTest, EveryCutAndEveryOverwrittenByteOfARealBlockStaysInside) {
    const std::vector<std::uint8_t> block =
        BlockFrom(ReadText(PONDREL_BINARY_DIR "/resources/version/pondrel.ver"));
    // Every proper prefix of a good block lacks part of the root, so none of them may be taken as
    // a block.
    for (std::size_t size = 0; size < block.size(); ++size) {
        const VersionResource reader(std::vector<std::uint8_t>(
            block.begin(), block.begin() + static_cast<std::ptrdiff_t>(size)));
        EXPECT_FALSE(reader.HasBlock()) << "cut at " << size;
    }
    for (std::size_t at = 0; at < block.size(); ++at) {
        // Each byte in turn is set to 0, 3 and 0xFF on a fresh copy; the answers are discarded,
        // because only the reads are under test.
        for (const std::uint8_t value : {0x00, 0x03, 0xFF}) {
            std::vector<std::uint8_t> damaged = block;
            damaged[at] = value;
            const VersionResource reader(std::move(damaged));
            (void)reader.GetProductName();
            (void)reader.GetLegalCopyright();
        }
    }
}

TEST(DamagedBlockTest, DeepNestingIsWalkedOnlyAlongThePath) {
    // Thousands of nodes, each the only child of the one before; the lookup must not descend
    // beyond the keys it asks for.
    std::vector<std::uint8_t> node = Node(0, 0, 1, u"A", {});
    node = WithLength(node);
    // Each wrap adds a 12-byte head, so 2000 wraps reach 24012 bytes; the 60000 bound never stops
    // the loop, and the root's length still fits its 16-bit field.
    for (int depth = 0; depth < 2000 && node.size() < 60000; ++depth) {
        node = WithLength(Node(0, 0, 1, u"A", node));
    }
    EXPECT_FALSE(QueryVersionValue(node, u"\\A\\A\\A\\A\\A\\A\\A\\A\\A\\A"));
    EXPECT_TRUE(QueryVersionValue(node, u"\\A\\A\\A"));
}

TEST(VersionResourceTest, NameOfNoReadableFileGivesEmptyTexts) {
    // A missing file, and a name that no file can have: a lone surrogate has no UTF-8 form.
    for (const std::u16string& name :
         {std::u16string(u"/nonexistent/pondrel"), std::u16string(u"/tmp/pondrel\xD800")}) {
        const VersionResource reader(name);
        EXPECT_FALSE(reader.HasBlock());
        // Even with no block, the reader reports the Japanese table 041103a4, the same default
        // that the NoTranslationTableIsNoBlock row shows.
        EXPECT_EQ(reader.CurrentTranslation(), u"041103a4");
        for (const auto& text :
             {reader.GetProductName(), reader.GetComments(), reader.GetCompanyName(),
              reader.GetProductVersion(), reader.GetFileVersion(), reader.GetProgramID(),
              reader.GetLegalCopyright()}) {
            EXPECT_EQ(text, u"");
        }
    }
}

} // namespace
} // namespace pondrel
