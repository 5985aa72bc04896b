#include "platform/translation_file.h"

#include "platform/resource_file.h"

#include <algorithm>
#include <array>
#include <limits>

namespace pondrel {
namespace {

constexpr std::array<std::uint8_t, 16> kMagic = {0x3C, 0xB8, 0x64, 0x18, 0xCA, 0xEF, 0x9C, 0x95,
                                                 0xCD, 0x21, 0x1C, 0xBF, 0x60, 0xA1, 0xBD, 0xDD};

// The blocks of a file: a tag byte, a 32-bit length, that many bytes.
enum BlockTag : std::uint8_t {
    kContexts = 0x2F,
    kHashes = 0x42,
    kMessages = 0x69,
    kNumerusRules = 0x88,
    kDependencies = 0x96,
    kLanguage = 0xA7,
};

// The fields of a message: a tag byte, then (but for the end mark and the 4-byte obsolete field)
// a 32-bit length and that many bytes.
enum FieldTag : std::uint8_t {
    kEnd = 1,
    kTranslation = 3,
    kObsolete = 5,
    kSourceText = 6,
    kContext = 7,
    kComment = 8,
};

// The byte code of numerus rules.
constexpr std::uint8_t kOpMask = 0x07, kEqual = 0x01, kLess = 0x02, kLessOrEqual = 0x03,
                       kBetween = 0x04, kAnd = 0xFD, kOr = 0xFE, kNewRule = 0xFF;

using Bytes = std::span<const std::uint8_t>;

// All numbers are big-endian; callers have checked that they lie inside.
std::uint32_t Big16(Bytes bytes, std::size_t at) {
    std::uint32_t value = bytes[at];
    value = (value << 8) | bytes[at + 1];
    return value;
}

std::uint32_t Big32(Bytes bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        value = (value << 8) | bytes[at + i];
    }
    return value;
}

struct Blocks {
    std::optional<Bytes> contexts, hashes, messages, numerusRules, language;
};

bool ReadBlocks(Bytes qm, Blocks& blocks) {
    if (qm.size() < kMagic.size() || !std::equal(kMagic.begin(), kMagic.end(), qm.begin())) {
        return false;
    }
    std::size_t at = kMagic.size();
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
        case kContexts:
            slot = &blocks.contexts;
            break;
        case kHashes:
            slot = &blocks.hashes;
            break;
        case kMessages:
            slot = &blocks.messages;
            break;
        case kNumerusRules:
            slot = &blocks.numerusRules;
            break;
        case kLanguage:
            slot = &blocks.language;
            break;
        default: // kDependencies among them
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
            if (tag == kEnd) {
                break;
            }
            if (messages.size() - at < 4) {
                return false;
            }
            const std::uint32_t length = Big32(messages, at);
            at += 4;
            switch (tag) {
            case kObsolete:
                break;
            case kTranslation:
                // UTF-16 code units; Qt holds the length in a signed int.
                if (length % 2 != 0 || length > std::numeric_limits<std::int32_t>::max()) {
                    return false;
                }
                [[fallthrough]];
            case kSourceText:
            case kContext:
            case kComment:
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
        switch (opcode & kOpMask) {
        case kEqual:
        case kLess:
        case kLessOrEqual:
            break;
        case kBetween:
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
        if ((join != kAnd && join != kOr && join != kNewRule) || ++at == rules.size()) {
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
    auto qm = ReadResourceFileEntry(module, kModuleTranslationEntry,
                                    std::numeric_limits<std::size_t>::max());
    if (!qm || !IsWellFormedTranslation(*qm)) {
        return std::nullopt;
    }
    return qm;
}

} // namespace pondrel
