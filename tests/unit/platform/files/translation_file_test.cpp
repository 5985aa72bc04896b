/*
 * Builds Qt translation files byte by byte and checks that IsWellFormedTranslation passes only the
 * well-formed ones. Big, Join, Text and Tagged put big-endian fields together, and Qm puts the
 * magic in front of the blocks. The shared First, Second and block constants are reused across the
 * table's rows, and each refused row cuts, overruns, repeats or mislabels one block, message
 * field, hash entry, context bucket or numerus rule. When the real module is built, its embedded
 * translation is read through ReadModuleTranslation and compared with the built .qm. It is then
 * checked under every cut and every flipped byte, and with a changed comment length or compression
 * flag in its resource tree.
 */
#include "platform/files/resource_file.h"
#include "platform/files/translation_file.h"
#include "tests/support/case_name.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace pondrel {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Translations made block by block, in the layout that lrelease writes.
constexpr std::uint8_t Contexts = 0x2F, Hashes = 0x42, Messages = 0x69, NumerusRules = 0x88,
                       Dependencies = 0x96, Language = 0xA7;
// Field tags inside a message. End stands alone; Obsolete is written here as the tag and four zero
// bytes (see Second); the others carry a 32-bit length and then their bytes.
constexpr std::uint8_t End = 1, Translation = 3, Obsolete = 5, SourceText = 6, Context = 7,
                       Comment = 8;

// Writes the low `width` bytes of value, most significant first: Big(0x100, 4) gives {0, 0, 1, 0},
// Big(2, 2) gives {0, 2}, and a width of 0 gives nothing.
Bytes Big(std::uint32_t value, int width) {
    Bytes bytes;
    for (int shift = 8 * (width - 1); shift >= 0; shift -= 8) {
        bytes.push_back(static_cast<std::uint8_t>(value >> shift));
    }
    return bytes;
}

// Concatenates the parts in the order given, so fields land in the file exactly as listed.
Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Takes the string's bytes without its terminating zero, so a Tagged field's length counts only
// the text.
Bytes Text(const char* text) {
    return Bytes(text, text + std::char_traits<char>::length(text));
}

// A tag, a 32-bit length, the bytes; blocks and message fields alike.
Bytes Tagged(std::uint8_t tag, const Bytes& body) {
    // For example, Tagged(Translation, {0, 'O', 0, 'K'}) gives {3, 0, 0, 0, 4, 0, 'O', 0, 'K'}.
    return Join({{tag}, Big(static_cast<std::uint32_t>(body.size()), 4), body});
}

// Puts the 16-byte magic in front of the joined blocks; Qm({}) is the magic alone, which the table
// expects to pass.
Bytes Qm(std::initializer_list<Bytes> blocks) {
    return Join({{0x3C, 0xB8, 0x64, 0x18, 0xCA, 0xEF, 0x9C, 0x95, 0xCD, 0x21, 0x1C, 0xBF, 0x60,
                  0xA1, 0xBD, 0xDD},
                 Join(blocks)});
}

// Two messages as lrelease writes them: translation, comment, source text, context, end mark.
const Bytes First = Join({Tagged(Translation, {0, 'O', 0, 'K'}),
                          Tagged(Comment, {}),
                          Tagged(SourceText, Text("了解")),
                          Tagged(Context, Text("Sres")),
                          {End}});
// Translation bodies are whole pairs of bytes (OddTranslation refuses three); this message carries
// neither a comment nor a context.
const Bytes Second = Join({Tagged(Translation, {0, 'N', 0, 'o'}),
                           {Obsolete, 0, 0, 0, 0},
                           Tagged(SourceText, Text("否")),
                           {End}});
// Inside this block's body, First starts at offset 0 and Second at First.size(); HashesBlock
// points at exactly these two offsets.
const Bytes MessagesBlock = Tagged(Messages, Join({First, Second}));
// Two 8-byte entries, each a hash and then an offset, sorted by hash (0x100 before 0x200).
// HashesUnsorted, HashOffsetInsideAMessage and HashOffsetPastTheMessages each break one of these
// properties.
const Bytes HashesBlock = Tagged(Hashes, Join({Big(0x100, 4), Big(0, 4), Big(0x200, 4),
                                               Big(static_cast<std::uint32_t>(First.size()), 4)}));

// Buckets (offsets in 2-byte units into the pool; 0 for none) then the pool: "Sres" and "Tx",
// ended; the second bucket's chain is the first one's tail.
const Bytes ContextsBlock = Tagged(
    Contexts,
    Join(
        {Big(2, 2), Big(1, 2), Big(4, 2), {0, 0}, {5, 'S', 'r', 'e', 's', 0}, {2, 'T', 'x'}, {0}}));

// Takes its argument by value, so the shared constants stay whole. Dropping the final byte makes
// the last block's declared length run one byte past the end. The vector must not be empty; every
// use passes a Qm result of at least 16 bytes.
Bytes WithoutLastByte(Bytes bytes) {
    bytes.pop_back();
    return bytes;
}

// One row of the table: the name passed to CaseName, the file's bytes, and the result
// IsWellFormedTranslation must give.
struct TranslationCase {
    const char* name;
    Bytes qm;
    bool wellFormed;
};

// A row is true only if every block and field fits. EmptyBlock, SameBlockTwice and Dependencies
// show that a zero-length block, a repeated block and a dependencies block are refused even though
// their lengths fit. BlockHeaderCutShort leaves a tag with only two of its four length bytes.
const TranslationCase Translations[] = {
    {"MessagesAndHashes", Qm({HashesBlock, MessagesBlock}), true},
    {"EveryKindOfBlock",
     Qm({Tagged(Language, Text("en_US")), ContextsBlock, HashesBlock, MessagesBlock,
         Tagged(NumerusRules, {0x01, 1, 0xFD, 0x0A, 5, 0xFF, 0x04, 2, 4})}),
     true},
    {"OnlyTheMagic", Qm({}), true},
    {"NoMagic", Bytes(40, 0), false},
    {"MagicCutShort", WithoutLastByte(Qm({})), false},
    {"BlockPastTheEnd", WithoutLastByte(Qm({MessagesBlock})), false},
    {"BlockHeaderCutShort", Join({Qm({MessagesBlock}), {Hashes, 0, 0}}), false},
    {"EmptyBlock", Qm({MessagesBlock, Tagged(Language, {})}), false},
    {"UnknownBlock", Qm({MessagesBlock, Tagged(0x33, {1, 2})}), false},
    {"Dependencies",
     Qm({MessagesBlock, Tagged(Dependencies, Join({Big(8, 4), {0, '/', 0, 'e', 0, 't', 0, 'c'}}))}),
     false},
    {"SameBlockTwice", Qm({MessagesBlock, MessagesBlock}), false},
    // The crash that one changed byte of a real module once caused: a comment 16 MB long.
    {"CommentPastTheBlock",
     Qm({Tagged(Messages, Join({Tagged(Translation, {0, 'A'}),
                                {Comment, 1, 0, 0, 0},
                                Tagged(SourceText, Text("x")),
                                {End}}))}),
     false},
    {"SourceTextPastTheBlock",
     Qm({Tagged(Messages, Join({{SourceText, 0, 0, 0, 9}, Text("abc"), {End}}))}), false},
    {"OddTranslation", Qm({Tagged(Messages, Join({Tagged(Translation, {0, 'A', 0}), {End}}))}),
     false},
    {"TranslationOfNegativeLength",
     Qm({Tagged(Messages, Join({{Translation, 0xFF, 0xFF, 0xFF, 0xFE}, {End}}))}), false},
    {"LengthCutShort", Qm({Tagged(Messages, {Context, 0, 0})}), false},
    {"ObsoleteFieldCutShort", Qm({Tagged(Messages, {Obsolete, 0, 0})}), false},
    {"MessageWithoutEndMark", Qm({Tagged(Messages, Tagged(Translation, {0, 'A'}))}), false},
    // Qt reads the byte after an empty comment: it must be the next field or the end mark.
    {"EmptyCommentLast", Qm({Tagged(Messages, Tagged(Comment, {}))}), false},
    {"UnknownField", Qm({Tagged(Messages, Join({Tagged(0x09, {1}), {End}}))}), false},
    {"HashesNotInWholeEntries",
     Qm({Tagged(Hashes, Join({Big(1, 4), Big(0, 4), Big(2, 4)})), MessagesBlock}), false},
    {"HashesUnsorted",
     Qm({Tagged(Hashes, Join({Big(2, 4), Big(0, 4), Big(1, 4), Big(0, 4)})), MessagesBlock}),
     false},
    {"HashOffsetInsideAMessage", Qm({Tagged(Hashes, Join({Big(1, 4), Big(5, 4)})), MessagesBlock}),
     false},
    {"HashOffsetPastTheMessages",
     Qm({Tagged(Hashes, Join({Big(1, 4), Big(0x7FFFFFF0, 4)})), MessagesBlock}), false},
    {"HashesWithoutMessages", Qm({Tagged(Hashes, Join({Big(1, 4), Big(0, 4)}))}), false},
    // Qt takes a context's hash modulo the bucket count.
    {"NoBuckets", Qm({Tagged(Contexts, Join({Big(0, 2), {0, 0}}))}), false},
    {"BucketsPastTheBlock", Qm({Tagged(Contexts, Join({Big(100, 2), {0, 0}}))}), false},
    {"ContextsCutShort", Qm({Tagged(Contexts, {1})}), false},
    {"ChainPastTheBlock", Qm({Tagged(Contexts, Join({Big(1, 2), Big(40, 2), {0, 0}}))}), false},
    {"ChainWithoutEnd",
     Qm({Tagged(Contexts, Join({Big(1, 2), Big(1, 2), {0, 0, 3, 'a', 'b', 'c'}}))}), false},
    {"NameLongerThanThePool",
     Qm({Tagged(Contexts, Join({Big(1, 2), Big(1, 2), {0, 0, 200, 'a', 0}}))}), false},
    {"RuleWithUnknownOperator", Qm({Tagged(NumerusRules, {0x80, 1})}), false},
    {"RuleOfOperatorZero", Qm({Tagged(NumerusRules, {0x00, 1})}), false},
    {"RuleWithoutOperand", Qm({Tagged(NumerusRules, {0x01})}), false},
    {"BetweenWithOneOperand", Qm({Tagged(NumerusRules, {0x04, 1})}), false},
    {"RuleEndingWithAJoin", Qm({Tagged(NumerusRules, {0x01, 1, 0xFE})}), false},
    {"RulesJoinedByNoJoin", Qm({Tagged(NumerusRules, {0x01, 1, 0x42, 0x01, 2})}), false},
};

class TranslationCheckTest : public ::testing::TestWithParam<TranslationCase> {};

// Each row is checked for both directions: a good file must pass and a bad one must fail.
TEST_P(TranslationCheckTest, PassesOnlyWhatQtReadsInside) {
    EXPECT_EQ(IsWellFormedTranslation(GetParam().qm), GetParam().wellFormed);
}

// The fourth argument of INSTANTIATE_TEST_SUITE_P names each generated test.
INSTANTIATE_TEST_SUITE_P(Rows, TranslationCheckTest, ::testing::ValuesIn(Translations),
                         testing::CaseName{});

#ifdef PONDREL_HAVE_MODULE
// Reads the whole file in binary; a file that cannot be opened gives an empty vector.
Bytes ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// String-literal concatenation with the build directory macro gives the path of the built English
// module.
const std::filesystem::path Module = PONDREL_BINARY_DIR "/bin/pondrel.ENU";

TEST(ModuleTranslationTest, RealModuleGivesItsTranslation) {
    const Bytes module = ReadBytes(Module);
    const auto translation = ReadModuleTranslation(MemorySource(module));
    // Stops the test when no translation could be extracted, since the lines below dereference it.
    ASSERT_TRUE(translation);
    // The extracted translation must equal the standalone .qm byte for byte, not merely pass the
    // check.
    EXPECT_EQ(*translation, ReadBytes(PONDREL_BINARY_DIR "/resources/pondrel_en.qm"));
    EXPECT_TRUE(IsWellFormedTranslation(*translation));

    // Every cut and every flipped byte is checked without a read past the bytes.
    for (std::size_t size = 0; size < translation->size(); ++size) {
        (void)IsWellFormedTranslation(std::span(translation->data(), size));
    }
    // Each iteration copies the translation afresh, so exactly one byte differs from the good
    // file; only the absence of an out-of-range read is tested, not the result.
    for (std::size_t at = 0; at < translation->size(); ++at) {
        Bytes damaged = *translation;
        damaged[at] ^= 0xFF;
        (void)IsWellFormedTranslation(damaged);
    }
}

// The change of one byte that made Qt read 16 MB past the translation: the length of an empty
// comment becomes 0x01000000.
TEST(ModuleTranslationTest, OneChangedByteOfACommentLengthIsRefused) {
    Bytes module = ReadBytes(Module);
    // An empty comment directly followed by a source-text tag; the first match in the module is
    // the one damaged.
    const Bytes emptyComment = {Comment, 0, 0, 0, 0, SourceText};
    const auto at =
        std::search(module.begin(), module.end(), emptyComment.begin(), emptyComment.end());
    ASSERT_NE(at, module.end());
    // at[1] is the most significant byte of the big-endian length, so the length goes from 0 to
    // 0x01000000.
    at[1] = 0x01;
    // The resource container itself stays well formed, so the refusal below has to come from the
    // translation check inside it.
    EXPECT_TRUE(IsWellFormedResourceFile(MemorySource(module)));
    EXPECT_FALSE(ReadModuleTranslation(MemorySource(module)));
}

// Qt unpacks a compressed entry to whatever size it claims; the program's modules are stored.
TEST(ModuleTranslationTest, CompressedEntriesAreRefused) {
    const Bytes module = ReadBytes(Module);
    // The tree's offset is the big-endian 32-bit value at header bytes 8 to 11; bytes 00 00 01 2C,
    // for example, give 300.
    const std::size_t tree = std::size_t{module[8]} << 24 | std::size_t{module[9]} << 16 |
                             std::size_t{module[10]} << 8 | module[11];
    int files = 0;
    for (std::size_t node = tree; node + 22 <= module.size(); node += 22) {
        // Bit 0x02 of byte 5 in a 22-byte node marks a folder; only file nodes get a compression
        // flag.
        if ((module[node + 5] & 0x02) != 0) {
            continue; // a folder
        }
        ++files;
        // Each flag is tried on its own copy of the module, so every check sees exactly one
        // compressed entry.
        for (std::uint8_t compression : {0x01, 0x04}) { // zlib, zstd
            Bytes damaged = module;
            damaged[node + 5] |= compression;
            EXPECT_FALSE(IsWellFormedResourceFile(MemorySource(damaged))) << node;
            EXPECT_FALSE(ReadModuleTranslation(MemorySource(damaged))) << node;
        }
    }
    // The module is expected to hold exactly two files, so a change in its contents shows up here.
    EXPECT_EQ(files, 2);
}
#endif

} // namespace
} // namespace pondrel
