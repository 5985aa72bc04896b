#include "platform/files/translation_file.h"

#include "base/byte_reader.h"
#include "platform/files/resource_file.h"

#include <algorithm>
#include <array>
#include <limits>

namespace pondrel {
namespace {

constexpr std::array<std::uint8_t, 16> Magic = {0x3C, 0xB8, 0x64, 0x18, 0xCA, 0xEF, 0x9C, 0x95,
                                                0xCD, 0x21, 0x1C, 0xBF, 0x60, 0xA1, 0xBD, 0xDD};

// The blocks of a file: a tag byte, a 32-bit length, that many bytes.
enum BlockTag : std::uint8_t {
    Contexts = 0x2F,
    Hashes = 0x42,
    Messages = 0x69,
    NumerusRules = 0x88,
    Dependencies = 0x96,
    Language = 0xA7,
};

// The fields of a message: a tag byte, then (but for the end mark and the 4-byte obsolete field)
// a 32-bit length and that many bytes.
enum FieldTag : std::uint8_t {
    End = 1,
    Translation = 3,
    Obsolete = 5,
    SourceText = 6,
    Context = 7,
    Comment = 8,
};

// The byte code of numerus rules.
constexpr std::uint8_t OpMask = 0x07, Equal = 0x01, Less = 0x02, LessOrEqual = 0x03, Between = 0x04,
                       And = 0xFD, Or = 0xFE, NewRule = 0xFF;

using Bytes = std::span<const std::uint8_t>;

// All numbers are big-endian. The walks check that each lies inside before they read it, so the
// reads' own check never fails here; were one to, its 0 would be read, never a byte outside.
std::uint32_t Big16(Bytes bytes, std::size_t at) {
    return ReadBigEndian16(bytes, at).value_or(0);
}

std::uint32_t Big32(Bytes bytes, std::size_t at) {
    return ReadBigEndian32(bytes, at).value_or(0);
}

struct Blocks {
    std::optional<Bytes> contexts, hashes, messages, numerusRules, language;
};

bool ReadBlocks(Bytes qm, Blocks& blocks) {
    if (qm.size() < Magic.size() || !std::equal(Magic.begin(), Magic.end(), qm.begin())) {
        return false;
    }
    std::size_t at = Magic.size();
    while (at < qm.size()) {
        if (qm.size() - at < 5) {
            return false;
        }
        const std::uint8_t tag = qm[at];
        const std::uint32_t length = Big32(qm, at + 1);
        at += 5;
        // Qt stops at an empty block and ignores what follows; no writer makes one.
        if (length == 0 || length > qm.size() - at) {
            return false;
        }
        std::optional<Bytes>* slot = nullptr;
        switch (tag) {
        case Contexts:
            slot = &blocks.contexts;
            break;
        case Hashes:
            slot = &blocks.hashes;
            break;
        case Messages:
            slot = &blocks.messages;
            break;
        case NumerusRules:
            slot = &blocks.numerusRules;
            break;
        case Language:
            slot = &blocks.language;
            break;
        default: // Dependencies among them
            return false;
        }
        if (slot->has_value()) {
            return false;
        }
        *slot = qm.subspan(at, length);
        at += length;
    }
    return true;
}

// Walks the messages one after another; `starts` marks where each begins. Qt reads a message
// field by field until the end mark, trusting each length, and reads the byte after an empty
// comment: so every message must end with its end mark inside the block.
bool MessagesFit(Bytes messages, std::vector<bool>& starts) {
    starts.assign(messages.size(), false);
    std::size_t at = 0;
    while (at < messages.size()) {
        starts[at] = true;
        for (;;) {
            if (at >= messages.size()) {
                return false;
            }
            const std::uint8_t tag = messages[at++];
            if (tag == End) {
                break;
            }
            if (messages.size() - at < 4) {
                return false;
            }
            const std::uint32_t length = Big32(messages, at);
            at += 4;
            switch (tag) {
            case Obsolete:
                break;
            case Translation:
                // UTF-16 code units; Qt holds the length in a signed int.
                if (length % 2 != 0 || length > std::numeric_limits<std::int32_t>::max()) {
                    return false;
                }
                [[fallthrough]];
            case SourceText:
            case Context:
            case Comment:
                if (length > messages.size() - at) {
                    return false;
                }
                at += length;
                break;
            default:
                return false;
            }
        }
    }
    return true;
}

// Entries of 8 bytes, a hash and a message offset, sorted by hash for Qt's binary search.
bool HashesFit(Bytes hashes, const std::optional<Bytes>& messages,
               const std::vector<bool>& starts) {
    if (hashes.size() % 8 != 0 || !messages) {
        return false;
    }
    std::uint32_t previous = 0;
    for (std::size_t at = 0; at < hashes.size(); at += 8) {
        const std::uint32_t hash = Big32(hashes, at);
        const std::uint32_t offset = Big32(hashes, at + 4);
        if (hash < previous || offset >= messages->size() || !starts[offset]) {
            return false;
        }
        previous = hash;
    }
    return true;
}

// A 16-bit bucket count, the buckets (16-bit offsets in 2-byte units into the pool after them,
// 0 for none), then the pool: chains of names, each a length byte and that many bytes, ended
// by a length of 0. Qt follows the chain of a context's bucket to its end.
bool ContextsFit(Bytes contexts) {
    if (contexts.size() < 2) {
        return false;
    }
    const std::size_t buckets = Big16(contexts, 0);
    const std::size_t pool = 2 + 2 * buckets;
    if (buckets == 0 || pool > contexts.size()) {
        return false;
    }
    // Chains may share their tails; a name once walked to a good end is not walked again, which
    // keeps the work to one pass over the pool.
    std::vector<bool> walked(contexts.size() - pool, false);
    for (std::size_t bucket = 0; bucket < buckets; ++bucket) {
        const std::size_t offset = Big16(contexts, 2 + 2 * bucket);
        if (offset == 0) {
            continue;
        }
        for (std::size_t at = pool + 2 * offset;; at += 1 + std::size_t{contexts[at]}) {
            if (at >= contexts.size()) {
                return false;
            }
            if (walked[at - pool]) {
                break;
            }
            walked[at - pool] = true;
            if (contexts[at] == 0) {
                break;
            }
        }
    }
    return true;
}

// The rules as Qt accepts them before it runs them: expressions of an operator byte and one
// operand (two for "between"), joined by "and", "or" or "new rule".
bool NumerusRulesFit(Bytes rules) {
    std::size_t at = 0;
    for (;;) {
        const std::uint8_t opcode = rules[at];
        if ((opcode & 0x80) != 0 || ++at == rules.size()) {
            return false;
        }
        ++at;
        switch (opcode & OpMask) {
        case Equal:
        case Less:
        case LessOrEqual:
            break;
        case Between:
            if (at == rules.size()) {
                return false;
            }
            ++at;
            break;
        default:
            return false;
        }
        if (at == rules.size()) {
            return true;
        }
        const std::uint8_t join = rules[at];
        if ((join != And && join != Or && join != NewRule) || ++at == rules.size()) {
            return false;
        }
    }
}

} // namespace

bool IsWellFormedTranslation(std::span<const std::uint8_t> qm) {
    Blocks blocks;
    if (!ReadBlocks(qm, blocks)) {
        return false;
    }
    std::vector<bool> starts;
    if (blocks.messages && !MessagesFit(*blocks.messages, starts)) {
        return false;
    }
    if (blocks.hashes && !HashesFit(*blocks.hashes, blocks.messages, starts)) {
        return false;
    }
    if (blocks.contexts && !ContextsFit(*blocks.contexts)) {
        return false;
    }
    return !blocks.numerusRules || NumerusRulesFit(*blocks.numerusRules);
}

std::optional<std::vector<std::uint8_t>> ReadModuleTranslation(const ByteSource& module) {
    if (!IsWellFormedResourceFile(module)) {
        return std::nullopt;
    }
    // The entry is no larger than the module, which its reader has checked.
    auto qm = ReadResourceFileEntry(module, ModuleTranslationEntry,
                                    std::numeric_limits<std::size_t>::max());
    if (!qm || !IsWellFormedTranslation(*qm)) {
        return std::nullopt;
    }
    return qm;
}

} // namespace pondrel
