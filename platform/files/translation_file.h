#pragma once

// Checks compiled Qt translations (.qm files, the output of lrelease) without Qt. Qt's translator
// trusts every length and offset of such a file: it reads a text as long as its length field
// says, follows the offsets of its hash table and of its context table wherever they point, and
// loads the further files that a file names as its dependencies. The English module is outside
// input, so its translation is checked here before Qt is given it.

#include "platform/files/byte_source.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace pondrel {

// True when `qm` is a translation that Qt's translator reads only inside `qm`, whatever it is
// asked: the magic, then blocks that fill the rest exactly, each of a known kind, at most once,
// and not empty; the hash table in whole entries, sorted, each pointing at the start of a
// message; the messages block made of whole messages, each of known fields that fit and ending
// with its end mark; the context table's chains inside it and ended; numerus rules that Qt
// accepts; and no dependencies, which would make Qt load files that no one checked.
bool IsWellFormedTranslation(std::span<const std::uint8_t> qm);

// Where the English module keeps its translation.
inline constexpr std::u16string_view ModuleTranslationEntry = u"translations/pondrel_en.qm";

// The module's translation, when the module is a well-formed resource file and the translation
// a well-formed one; nothing otherwise.
std::optional<std::vector<std::uint8_t>> ReadModuleTranslation(const ByteSource& module);

} // namespace pondrel
