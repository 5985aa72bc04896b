/*
 * Builds Qt translation files byte by byte from tagged blocks and checks that
 * IsWellFormedTranslation accepts the well-formed layouts and refuses each cut, oversized length,
 * unknown tag, unsorted table or broken rule that the rows list. When the build provides the
 * English module, further tests read its embedded translation through ReadModuleTranslation and
 * compare it with the .qm file built beside it. They then damage the module to check that the
 * translation check and the resource-file check refuse what they must, without reading past the
 * bytes.
 */
#include "platform/resource_file.h"
#include "platform/translation_file.h"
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
constexpr std::uint8_t kContexts = 0x2F, kHashes = 0x42, kMessages = 0x69, kNumerusRules = 0x88,
                       kDependencies = 0x96, kLanguage = 0xA7;
// These are the field tags inside a message; kObsolete is followed by a fixed four bytes with no
// length, as kSecond and the ObsoleteFieldCutShort row show.
constexpr std::uint8_t kEnd = 1, kTranslation = 3, kObsolete = 5, kSourceText = 6, kContext = 7,
                       kComment = 8;

// Writes value in width bytes, most significant first: Big(0x100, 4) gives 00 00 01 00, and Big(2,
// 2) gives 00 02.
Bytes Big(std::uint32_t value, int width) {
    Bytes bytes;
    for (int shift = 8 * (width - 1); shift >= 0; shift -= 8) {
        bytes.push_back(static_cast<std::uint8_t>(value >> shift));
    }
    return bytes;
}

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Copies the text's bytes without its terminating zero, so "Sres" is four bytes.
Bytes Text(const char* text) {
    return Bytes(text, text + std::char_traits<char>::length(text));
}

// A tag, a 32-bit length, the bytes; blocks and message fields alike.
Bytes Tagged(std::uint8_t tag, const Bytes& body) {
    // Tagged(kComment, {}) gives the five bytes 08 00 00 00 00: a tag with a zero length and no
    // body.
    return Join({{tag}, Big(static_cast<std::uint32_t>(body.size()), 4), body});
}

// A fixed sixteen-byte header comes first, then the blocks in the order given; Qm({}) is the
// header alone, which the OnlyTheMagic row accepts.
Bytes Qm(std::initializer_list<Bytes> blocks) {
    return Join({{0x3C, 0xB8, 0x64, 0x18, 0xCA, 0xEF, 0x9C, 0x95, 0xCD, 0x21, 0x1C, 0xBF, 0x60,
                  0xA1, 0xBD, 0xDD},
                 Join(blocks)});
}

// Two messages as lrelease writes them: translation, comment, source text, context, end mark.
const Bytes kFirst = Join({Tagged(kTranslation, {0, 'O', 0, 'K'}),
                           Tagged(kComment, {}),
                           Tagged(kSourceText, Text("了解")),
                           Tagged(kContext, Text("Sres")),
                           {kEnd}});
// Has no comment and no context, and carries an obsolete field between the translation and the
// source text. Translations take two bytes per character, high byte first, while source texts are
// the string's plain bytes.
const Bytes kSecond = Join({Tagged(kTranslation, {0, 'N', 0, 'o'}),
                            {kObsolete, 0, 0, 0, 0},
                            Tagged(kSourceText, Text("否")),
                            {kEnd}});
// Both messages sit in one block: kFirst starts at offset 0 of the block's body and kSecond at
// kFirst.size(), the offsets that the hash table below points to.
const Bytes kMessagesBlock = Tagged(kMessages, Join({kFirst, kSecond}));
// Entries are two 32-bit words, a hash and then an offset into the messages: hash 0x100 points to
// kFirst at 0, and hash 0x200 points to kSecond at kFirst.size(). The hashes rise, which the
// HashesUnsorted row shows is required.
const Bytes kHashesBlock =
    Tagged(kHashes, Join({Big(0x100, 4), Big(0, 4), Big(0x200, 4),
                          Big(static_cast<std::uint32_t>(kFirst.size()), 4)}));

// Buckets (offsets in 2-byte units into the pool; 0 for none) then the pool: "Sres" and "Tx",
// ended; the second bucket's chain is the first one's tail.
const Bytes kContextsBlock = Tagged(
    kContexts,
    Join(
        {Big(2, 2), Big(1, 2), Big(4, 2), {0, 0}, {5, 'S', 'r', 'e', 's', 0}, {2, 'T', 'x'}, {0}}));

// Takes the bytes by value, so the block it cuts stays whole for the other rows.
Bytes WithoutLastByte(Bytes bytes) {
    bytes.pop_back();
    return bytes;
}

struct TranslationCase {
    const char* name;
    Bytes qm;
    bool wellFormed;
};

// Each row's wellFormed is the expected answer of the check. The rows from NoMagic on each break
// one rule, such as 12 bytes of hashes that are not whole 8-byte entries, or an offset of 5 that
// falls inside kFirst. In kContextsBlock the pool begins with two zero bytes, so bucket offsets 1
// and 4 reach bytes 2 and 8, where "Sres" and "Tx" start.
const TranslationCase kTranslations[] = {
    {"MessagesAndHashes", Qm({kHashesBlock, kMessagesBlock}), true},
    {"EveryKindOfBlock",
     Qm({Tagged(kLanguage, Text("en_US")), kContextsBlock, kHashesBlock, kMessagesBlock,
         Tagged(kNumerusRules, {0x01, 1, 0xFD, 0x0A, 5, 0xFF, 0x04, 2, 4})}),
     true},
    {"OnlyTheMagic", Qm({}), true},
    {"NoMagic", Bytes(40, 0), false},
    {"MagicCutShort", WithoutLastByte(Qm({})), false},
    {"BlockPastTheEnd", WithoutLastByte(Qm({kMessagesBlock})), false},
    {"BlockHeaderCutShort", Join({Qm({kMessagesBlock}), {kHashes, 0, 0}}), false},
    {"EmptyBlock", Qm({kMessagesBlock, Tagged(kLanguage, {})}), false},
    {"UnknownBlock", Qm({kMessagesBlock, Tagged(0x33, {1, 2})}), false},
    {"Dependencies",
     Qm({kMessagesBlock,
         Tagged(kDependencies, Join({Big(8, 4), {0, '/', 0, 'e', 0, 't', 0, 'c'}}))}),
     false},
    {"SameBlockTwice", Qm({kMessagesBlock, kMessagesBlock}), false},
    // The crash that one changed byte of a real module once caused: a comment 16 MB long.
    {"CommentPastTheBlock",
     Qm({Tagged(kMessages, Join({Tagged(kTranslation, {0, 'A'}),
                                 {kComment, 1, 0, 0, 0},
                                 Tagged(kSourceText, Text("x")),
                                 {kEnd}}))}),
     false},
    {"SourceTextPastTheBlock",
     Qm({Tagged(kMessages, Join({{kSourceText, 0, 0, 0, 9}, Text("abc"), {kEnd}}))}), false},
    {"OddTranslation", Qm({Tagged(kMessages, Join({Tagged(kTranslation, {0, 'A', 0}), {kEnd}}))}),
     false},
    {"TranslationOfNegativeLength",
     Qm({Tagged(kMessages, Join({{kTranslation, 0xFF, 0xFF, 0xFF, 0xFE}, {kEnd}}))}), false},
    {"LengthCutShort", Qm({Tagged(kMessages, {kContext, 0, 0})}), false},
    {"ObsoleteFieldCutShort", Qm({Tagged(kMessages, {kObsolete, 0, 0})}), false},
    {"MessageWithoutEndMark", Qm({Tagged(kMessages, Tagged(kTranslation, {0, 'A'}))}), false},
    // Qt reads the byte after an empty comment: it must be the next field or the end mark.
    {"EmptyCommentLast", Qm({Tagged(kMessages, Tagged(kComment, {}))}), false},
    {"UnknownField", Qm({Tagged(kMessages, Join({Tagged(0x09, {1}), {kEnd}}))}), false},
    {"HashesNotInWholeEntries",
     Qm({Tagged(kHashes, Join({Big(1, 4), Big(0, 4), Big(2, 4)})), kMessagesBlock}), false},
    {"HashesUnsorted",
     Qm({Tagged(kHashes, Join({Big(2, 4), Big(0, 4), Big(1, 4), Big(0, 4)})), kMessagesBlock}),
     false},
    {"HashOffsetInsideAMessage",
     Qm({Tagged(kHashes, Join({Big(1, 4), Big(5, 4)})), kMessagesBlock}), false},
    {"HashOffsetPastTheMessages",
     Qm({Tagged(kHashes, Join({Big(1, 4), Big(0x7FFFFFF0, 4)})), kMessagesBlock}), false},
    {"HashesWithoutMessages", Qm({Tagged(kHashes, Join({Big(1, 4), Big(0, 4)}))}), false},
    // Qt takes a context's hash modulo the bucket count.
    {"NoBuckets", Qm({Tagged(kContexts, Join({Big(0, 2), {0, 0}}))}), false},
    {"BucketsPastTheBlock", Qm({Tagged(kContexts, Join({Big(100, 2), {0, 0}}))}), false},
    {"ContextsCutShort", Qm({Tagged(kContexts, {1})}), false},
    {"ChainPastTheBlock", Qm({Tagged(kContexts, Join({Big(1, 2), Big(40, 2), {0, 0}}))}), false},
    {"ChainWithoutEnd",
     Qm({Tagged(kContexts, Join({Big(1, 2), Big(1, 2), {0, 0, 3, 'a', 'b', 'c'}}))}), false},
    {"NameLongerThanThePool",
     Qm({Tagged(kContexts, Join({Big(1, 2), Big(1, 2), {0, 0, 200, 'a', 0}}))}), false},
    {"RuleWithUnknownOperator", Qm({Tagged(kNumerusRules, {0x80, 1})}), false},
    {"RuleOfOperatorZero", Qm({Tagged(kNumerusRules, {0x00, 1})}), false},
    {"RuleWithoutOperand", Qm({Tagged(kNumerusRules, {0x01})}), false},
    {"BetweenWithOneOperand", Qm({Tagged(kNumerusRules, {0x04, 1})}), false},
    {"RuleEndingWithAJoin", Qm({Tagged(kNumerusRules, {0x01, 1, 0xFE})}), false},
    {"RulesJoinedByNoJoin", Qm({Tagged(kNumerusRules, {0x01, 1, 0x42, 0x01, 2})}), false},
};

class TranslationCheckTest : public ::testing::TestWithParam<TranslationCase> {};

// Each row's bytes go straight to the check, with no module around them.
TEST_P(TranslationCheckTest, PassesOnlyWhatQtReadsInside) {
    EXPECT_EQ(IsWellFormedTranslation(GetParam().qm), GetParam().wellFormed);
}

INSTANTIATE_TEST_SUITE_P(Rows, TranslationCheckTest, ::testing::ValuesIn(kTranslations),
                         testing::CaseName{});

#ifdef PONDREL_HAVE_MODULE
// Reads the whole file as bytes; a file that cannot be opened gives none.
Bytes ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The English resource module of the build, tested only when PONDREL_HAVE_MODULE is defined.
const std::filesystem::path kModule = PONDREL_BINARY_DIR "/bin/pondrel.ENU";

TEST(ModuleTranslationTest, RealModuleGivesItsTranslation) {
    const Bytes module = ReadBytes(kModule);
    // Extracts the .qm bytes embedded in the module; they must match, byte for byte, the
    // translation file that the build wrote under resources.
    const auto translation = ReadModuleTranslation(MemorySource(module));
    ASSERT_TRUE(translation);
    EXPECT_EQ(*translation, ReadBytes(PONDREL_BINARY_DIR "/resources/pondrel_en.qm"));
    EXPECT_TRUE(IsWellFormedTranslation(*translation));

    // Every cut and every flipped byte is checked without a read past the bytes.
    for (std::size_t size = 0; size < translation->size(); ++size) {
        (void)IsWellFormedTranslation(std::span(translation->data(), size));
    }
    // XOR with 0xFF flips all eight bits of one byte of a fresh copy, so each call sees exactly
    // one damaged byte; the answers are discarded.
    for (std::size_t at = 0; at < translation->size(); ++at) {
        Bytes damaged = *translation;
        damaged[at] ^= 0xFF;
        (void)IsWellFormedTranslation(damaged);
    }
}

// The change of one byte that made Qt read 16 MB past the translation: the length of an empty
// comment becomes 0x01000000.
TEST(ModuleTranslationTest, OneChangedByteOfACommentLengthIsRefused) {
    Bytes module = ReadBytes(kModule);
    // Finds the first empty comment that is followed straight by a source-text tag; its four
    // length bytes follow the comment tag.
    const Bytes emptyComment = {kComment, 0, 0, 0, 0, kSourceText};
    const auto at =
        std::search(module.begin(), module.end(), emptyComment.begin(), emptyComment.end());
    ASSERT_NE(at, module.end());
    // Sets the high byte of the big-endian length, so 00 00 00 00 becomes 01 00 00 00, which is
    // 0x01000000 bytes.
    at[1] = 0x01;
    // The module's own layout is untouched by the change, so only the check of the translation
    // inside it catches it.
    EXPECT_TRUE(IsWellFormedResourceFile(MemorySource(module)));
    EXPECT_FALSE(ReadModuleTranslation(MemorySource(module)));
}

// Qt unpacks a compressed entry to whatever size it claims; the program's modules are stored.
TEST(ModuleTranslationTest, CompressedEntriesAreRefused) {
    const Bytes module = ReadBytes(kModule);
    // The tree's offset is the big-endian 32-bit word at bytes 8 to 11 of the module.
    const std::size_t tree = std::size_t{module[8]} << 24 | std::size_t{module[9]} << 16 |
                             std::size_t{module[10]} << 8 | module[11];
    int files = 0;
    // Steps through 22-byte nodes from the tree's offset until a whole node no longer fits in the
    // module; bit 0x02 of the byte at node + 5 marks a folder.
    for (std::size_t node = tree; node + 22 <= module.size(); node += 22) {
        if ((module[node + 5] & 0x02) != 0) {
            continue; // a folder
        }
        ++files;
        // Each compression bit is set on a fresh copy, so each damaged module differs from the
        // real one in that one flag, and both checks must refuse it.
        for (std::uint8_t compression : {0x01, 0x04}) { // zlib, zstd
            Bytes damaged = module;
            damaged[node + 5] |= compression;
            EXPECT_FALSE(IsWellFormedResourceFile(MemorySource(damaged))) << node;
            EXPECT_FALSE(ReadModuleTranslation(MemorySource(damaged))) << node;
        }
    }
    // The walk must meet exactly two file nodes; with none, the loop above would have checked
    // nothing.
    EXPECT_EQ(files, 2);
}
#endif

} // namespace
} // namespace pondrel
