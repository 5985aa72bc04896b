/*
 * Validates and reads Qt binary resource files through a ByteSource, treating every offset in them
 * as untrusted. ReadHeader finds the tree, data and name areas and how many fixed-size nodes the
 * tree table can hold. ReadNode decodes one node by index, and NameFits, NameIs, DataFits and
 * ChildrenFit check a node's name, data and children against the file's bounds.
 * IsWellFormedResourceFile walks the whole tree breadth-first from node 0, while
 * ReadResourceFileEntry follows one path from it. Each public function reads the header itself, so
 * either can be called alone and no state is shared between calls.
 */
#include "platform/files/resource_file.h"

#include "base/byte_reader.h"

#include <algorithm>
#include <array>
#include <deque>

namespace pondrel {
namespace {

// These are bits of a node's flags field; both public functions refuse a file node that has either
// compression bit set.
constexpr std::uint16_t Compressed = 0x01;
constexpr std::uint16_t Directory = 0x02;
constexpr std::uint16_t CompressedZstd = 0x04;

struct Header {
    std::uint64_t tree = 0;
    std::uint64_t data = 0;
    std::uint64_t names = 0;
    std::uint64_t nodeSize = 0;
    std::uint64_t nodeCount = 0; // how many nodes fit between the tree's start and the file's end
};

struct Node {
    std::uint32_t nameOffset = 0;
    std::uint16_t flags = 0;
    std::uint32_t childCount = 0; // directories
    std::uint32_t firstChild = 0; // directories
    std::uint32_t dataOffset = 0; // files
};

// All numbers in the file are big-endian.
bool ReadBig(const ByteSource& file, std::uint64_t offset, std::size_t width,
             std::uint32_t& value) {
    // The buffer holds at most four bytes, so a wider request reads only four; true only when both
    // the read and the decoding succeed.
    std::array<std::uint8_t, 4> bytes{};
    const std::span field(bytes.data(), std::min(width, bytes.size()));
    if (!file.Read(offset, field)) {
        return false;
    }
    const auto read = ReadUnsigned(field, 0, width, ByteOrder::BigEndian);
    value = static_cast<std::uint32_t>(read.value_or(0));
    return read.has_value();
}

std::optional<Header> ReadHeader(const ByteSource& file) {
    std::array<std::uint8_t, 4> magic{};
    if (!file.Read(0, magic) || magic != std::array<std::uint8_t, 4>{'q', 'r', 'e', 's'}) {
        return std::nullopt;
    }
    std::uint32_t version = 0, tree = 0, data = 0, names = 0;
    if (!ReadBig(file, 4, 4, version) || !ReadBig(file, 8, 4, tree) ||
        !ReadBig(file, 12, 4, data) || !ReadBig(file, 16, 4, names)) {
        return std::nullopt;
    }
    // Requiring tree to be no more than the size keeps the subtraction below from wrapping around.
    if (version < 1 || version > 3 || tree > file.Size()) {
        return std::nullopt;
    }
    Header header;
    header.tree = tree;
    header.data = data;
    header.names = names;
    header.nodeSize = version == 1 ? 14 : 22; // later versions add the time of last change
    // For example, a version 2 file of 1000 bytes with its tree at 20 holds (1000 - 20) / 22 = 44
    // nodes; a partial node at the end is not counted.
    header.nodeCount = (file.Size() - tree) / header.nodeSize;
    if (header.nodeCount == 0) {
        return std::nullopt;
    }
    return header;
}

std::optional<Node> ReadNode(const ByteSource& file, const Header& header, std::uint64_t index) {
    // Since index is below nodeCount, the node's end, tree + (index + 1) * nodeSize, is at most
    // tree + nodeCount * nodeSize, which never exceeds the file's size.
    if (index >= header.nodeCount) {
        return std::nullopt;
    }
    const std::uint64_t at = header.tree + index * header.nodeSize;
    Node node;
    std::uint32_t flags = 0;
    // The name offset is at 0 and the flags at 4, then a directory's child count at 6 and first
    // child at 10, or a file's data offset at 10.
    if (!ReadBig(file, at, 4, node.nameOffset) || !ReadBig(file, at + 4, 2, flags)) {
        return std::nullopt;
    }
    node.flags = static_cast<std::uint16_t>(flags);
    if ((node.flags & Directory) != 0) {
        if (!ReadBig(file, at + 6, 4, node.childCount) ||
            !ReadBig(file, at + 10, 4, node.firstChild)) {
            return std::nullopt;
        }
    } else if (!ReadBig(file, at + 10, 4, node.dataOffset)) {
        return std::nullopt;
    }
    return node;
}

// A name is a 16-bit length, a 32-bit hash and that many UTF-16 code units.
bool NameFits(const ByteSource& file, const Header& header, const Node& node) {
    // The 6 covers the 2-byte length and the 4-byte hash, so a name of 5 units at offset 100 needs
    // the file to reach byte 116; 64-bit sums of 32-bit fields cannot overflow.
    const std::uint64_t at = header.names + node.nameOffset;
    std::uint32_t length = 0;
    return ReadBig(file, at, 2, length) && at + 6 + 2ull * length <= file.Size();
}

bool NameIs(const ByteSource& file, const Header& header, const Node& node,
            std::u16string_view wanted) {
    const std::uint64_t at = header.names + node.nameOffset;
    std::uint32_t length = 0;
    // The hash is skipped and each unit is read on its own, so a read past the end fails here
    // without an earlier NameFits.
    if (!ReadBig(file, at, 2, length) || length != wanted.size()) {
        return false;
    }
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        std::uint32_t unit = 0;
        if (!ReadBig(file, at + 6 + 2 * i, 2, unit) || unit != wanted[i]) {
            return false;
        }
    }
    return true;
}

// A file's data is a 32-bit length and that many bytes.
bool DataFits(const ByteSource& file, const Header& header, const Node& node,
              std::uint32_t& length) {
    const std::uint64_t at = header.data + node.dataOffset;
    // The sum is taken in 64 bits, so a length near 4 GiB cannot wrap the check.
    return ReadBig(file, at, 4, length) && at + 4 + std::uint64_t{length} <= file.Size();
}

// Children are written after their directory; asking for that keeps a hostile tree acyclic.
bool ChildrenFit(const Header& header, const Node& node, std::uint64_t index) {
    const std::uint64_t first = node.firstChild;
    // Every child's index exceeds its parent's, so child links only move forward; for index 3 with
    // first child 4 and two children, nodes 4 and 5 need nodeCount of at least 6.
    return node.childCount == 0 || (first > index && first + node.childCount <= header.nodeCount);
}

} // namespace

bool IsWellFormedResourceFile(const ByteSource& file) {
    const auto header = ReadHeader(file);
    if (!header) {
        return false;
    }
    const auto root = ReadNode(file, *header, 0);
    // The root must be a directory; its name is never checked, since index 0 is exempted below.
    if (!root || (root->flags & Directory) == 0) {
        return false;
    }
    // A tree reaches each node once; reaching more nodes than there are means nodes are shared,
    // which the tool never writes and which could otherwise make this walk exponential.
    std::uint64_t queued = 1;
    std::deque<std::uint64_t> pending{0};
    while (!pending.empty()) {
        const std::uint64_t index = pending.front();
        pending.pop_front();
        const auto node = ReadNode(file, *header, index);
        if (!node || (index != 0 && !NameFits(file, *header, *node))) {
            return false;
        }
        if ((node->flags & Directory) != 0) {
            // With nodeCount 10, a root with nine children brings queued to 10 and passes, while
            // one more child anywhere makes 11 and fails; this also bounds the deque.
            queued += node->childCount;
            if (!ChildrenFit(*header, *node, index) || queued > header->nodeCount) {
                return false;
            }
            for (std::uint32_t i = 0; i < node->childCount; ++i) {
                pending.push_back(std::uint64_t{node->firstChild} + i);
            }
        } else {
            std::uint32_t length = 0;
            if ((node->flags & (Compressed | CompressedZstd)) != 0 ||
                !DataFits(file, *header, *node, length)) {
                return false;
            }
        }
    }
    return true;
}

std::optional<std::vector<std::uint8_t>>
ReadResourceFileEntry(const ByteSource& file, std::u16string_view path, std::size_t maxSize) {
    const auto header = ReadHeader(file);
    if (!header) {
        return std::nullopt;
    }
    std::uint64_t index = 0;
    auto node = ReadNode(file, *header, index);
    while (node && !path.empty()) {
        // Empty parts from a leading, doubled or trailing slash are skipped, so "/a//b/" finds the
        // same entry as "a/b".
        const std::size_t slash = path.find(u'/');
        const std::u16string_view part = path.substr(0, slash);
        path = slash == std::u16string_view::npos ? std::u16string_view{} : path.substr(slash + 1);
        if (part.empty()) {
            continue;
        }
        // The children are checked again because this walk may run on a file that never went
        // through IsWellFormedResourceFile.
        if ((node->flags & Directory) == 0 || !ChildrenFit(*header, *node, index)) {
            return std::nullopt;
        }
        std::optional<Node> found;
        // The first child whose name matches wins; an unreadable child fails the whole lookup, and
        // no match leaves node empty, which ends the loop.
        for (std::uint32_t i = 0; i < node->childCount && !found; ++i) {
            const std::uint64_t child = std::uint64_t{node->firstChild} + i;
            auto candidate = ReadNode(file, *header, child);
            if (!candidate) {
                return std::nullopt;
            }
            if (NameIs(file, *header, *candidate, part)) {
                found = candidate;
                index = child;
            }
        }
        node = found;
    }
    // An empty path stops at the root, a directory, so it yields nothing.
    if (!node || (node->flags & (Directory | Compressed | CompressedZstd)) != 0) {
        return std::nullopt;
    }
    std::uint32_t length = 0;
    // The length is compared with maxSize before the vector is allocated.
    if (!DataFits(file, *header, *node, length) || length > maxSize) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes(length);
    // The data starts after its 4-byte length field.
    if (!file.Read(header->data + node->dataOffset + 4, bytes)) {
        return std::nullopt;
    }
    return bytes;
}

} // namespace pondrel
