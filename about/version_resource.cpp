#include "about/version_resource.h"

#include "base/byte_reader.h"
#include "platform/files/version_block.h"

#include <array>
#include <filesystem>

namespace pondrel {
namespace {

// Paths are at most four keys deep (root, StringFileInfo, table, string); a longer one cannot
// name anything we look for, and the bound keeps a lookup's walk short whatever the block nests.
constexpr std::size_t MaxPathDepth = 8;
constexpr std::size_t NodeHeaderSize = 6;

std::size_t AlignUp4(std::size_t offset) {
    return (offset + 3) & ~std::size_t{3};
}

// The block's words are little-endian. Every caller has checked that the word lies inside the
// node it reads; the read's own check turns a slip into a 0, never a byte outside.
std::uint16_t Word(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return ReadLittleEndian16(bytes, offset).value_or(0);
}

struct Node {
    std::size_t begin = 0;
    std::size_t end = 0;      // begin + wLength, inside the node's parent
    std::size_t keyBegin = 0; // UTF-16, without its terminating zero
    std::size_t keyEnd = 0;
    std::size_t valueBegin = 0; // the value, cut to the node
    std::size_t valueEnd = 0;
    std::size_t childrenBegin = 0;
    std::uint16_t valueLength = 0;
    std::uint16_t type = 0;
};

// The node at `begin`, which must end by `limit`. Nothing when its length is too small for a
// header or reaches past `limit`, or its key has no terminating zero inside it.
std::optional<Node> ParseNode(std::span<const std::uint8_t> block, std::size_t begin,
                              std::size_t limit) {
    if (begin > limit || limit - begin < NodeHeaderSize) {
        return std::nullopt;
    }
    const std::size_t length = Word(block, begin);
    if (length < NodeHeaderSize || length > limit - begin) {
        return std::nullopt;
    }
    Node node;
    node.begin = begin;
    node.end = begin + length;
    node.valueLength = Word(block, begin + 2);
    node.type = Word(block, begin + 4);
    node.keyBegin = begin + NodeHeaderSize;
    std::size_t at = node.keyBegin;
    while (true) {
        if (node.end - at < 2) {
            return std::nullopt;
        }
        if (Word(block, at) == 0) {
            break;
        }
        at += 2;
    }
    node.keyEnd = at;
    const std::size_t valueBytes =
        node.type == 1 ? std::size_t{node.valueLength} * 2 : std::size_t{node.valueLength};
    node.valueBegin = std::min(AlignUp4(at + 2), node.end);
    node.valueEnd = std::min(node.valueBegin + valueBytes, node.end);
    node.childrenBegin = AlignUp4(node.valueBegin + valueBytes);
    return node;
}

char16_t FoldAscii(char16_t c) {
    return c >= u'A' && c <= u'Z' ? c - u'A' + u'a' : c;
}

bool KeyMatches(std::span<const std::uint8_t> block, const Node& node, std::u16string_view key) {
    if ((node.keyEnd - node.keyBegin) / 2 != key.size()) {
        return false;
    }
    for (std::size_t i = 0; i < key.size(); ++i) {
        if (FoldAscii(static_cast<char16_t>(Word(block, node.keyBegin + 2 * i))) !=
            FoldAscii(key[i])) {
            return false;
        }
    }
    return true;
}

std::optional<Node> FindChild(std::span<const std::uint8_t> block, const Node& parent,
                              std::u16string_view key) {
    // Each child is at least a header long, so the walk always moves on and ends.
    std::size_t at = parent.childrenBegin;
    while (at < parent.end) {
        const auto child = ParseNode(block, at, parent.end);
        if (!child) {
            return std::nullopt;
        }
        if (KeyMatches(block, *child, key)) {
            return child;
        }
        at = AlignUp4(child->end);
    }
    return std::nullopt;
}

} // namespace

std::optional<VersionValue> QueryVersionValue(std::span<const std::uint8_t> block,
                                              std::u16string_view path) {
    auto node = ParseNode(block, 0, block.size());
    std::size_t depth = 0;
    while (node && !path.empty()) {
        const std::size_t slash = path.find(u'\\');
        const std::u16string_view key = path.substr(0, slash);
        path = slash == std::u16string_view::npos ? std::u16string_view{} : path.substr(slash + 1);
        if (key.empty()) {
            continue;
        }
        if (++depth > MaxPathDepth) {
            return std::nullopt;
        }
        node = FindChild(block, *node, key);
    }
    if (!node) {
        return std::nullopt;
    }
    return VersionValue{block.subspan(node->valueBegin, node->valueEnd - node->valueBegin),
                        node->valueLength, node->type};
}

std::u16string VersionText(const VersionValue& value) {
    std::u16string text;
    const std::size_t units = std::min<std::size_t>(value.valueLength, value.bytes.size() / 2);
    for (std::size_t i = 0; i < units; ++i) {
        const auto unit = static_cast<char16_t>(Word(value.bytes, 2 * i));
        if (unit == 0) {
            break;
        }
        text.push_back(unit);
    }
    return text;
}

VersionResource::VersionResource(const std::u16string& fileName) {
    std::filesystem::path path;
    try {
        path = std::filesystem::path(fileName);
    } catch (const std::filesystem::filesystem_error&) {
        // A name that is not valid UTF-16 (a lone surrogate) names no file we could open.
        return;
    }
    Load(ReadVersionBlock(path));
}

VersionResource::VersionResource(std::vector<std::uint8_t> block) {
    Load(std::move(block));
}

VersionResource::~VersionResource() = default;

void VersionResource::Load(std::vector<std::uint8_t> block) {
    if (block.empty()) {
        return;
    }
    const auto translation = QueryVersionValue(block, u"\\VarFileInfo\\Translation");
    // Without a whole first entry there is no table to name; such a block counts as none.
    if (!translation || translation->bytes.size() < 4) {
        return;
    }
    const std::uint16_t language = Word(translation->bytes, 0);
    const std::uint16_t codePage = Word(translation->bytes, 2);
    static constexpr std::array<char16_t, 16> HexDigits = {u'0', u'1', u'2', u'3', u'4', u'5',
                                                           u'6', u'7', u'8', u'9', u'a', u'b',
                                                           u'c', u'd', u'e', u'f'};
    Translation.clear();
    for (const std::uint16_t word : {language, codePage}) {
        for (int shift = 12; shift >= 0; shift -= 4) {
            Translation.push_back(HexDigits[(word >> shift) & 0xF]);
        }
    }
    InfoBlock = std::make_unique<std::vector<std::uint8_t>>(std::move(block));
}

std::u16string VersionResource::GetString(std::u16string_view key) const {
    if (!InfoBlock) {
        return {};
    }
    const auto lookUp = [&](std::u16string_view table) {
        std::u16string path = u"\\StringFileInfo\\";
        path += table;
        path += u'\\';
        path += key;
        return QueryVersionValue(*InfoBlock, path);
    };
    static constexpr std::u16string_view EnglishTable = u"040904e4";
    auto value = lookUp(Translation);
    if (!value && Translation != EnglishTable) {
        value = lookUp(EnglishTable);
    }
    return value ? VersionText(*value) : std::u16string{};
}

} // namespace pondrel
