#pragma once

// Reads one named section of an ELF file (32 or 64 bits, either byte order) from its section
// header table. Every offset, count and size in the file is checked against the file's size
// before it is used, so a damaged or hostile file yields nothing rather than a read past it.

#include "platform/files/byte_source.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace pondrel {

// The bytes of the first section called `name` that has contents in the file; nothing when the
// file is no ELF file, has no such section, or the section is larger than `maxSize`.
std::optional<std::vector<std::uint8_t>> ReadElfSection(const ByteSource& file,
                                                        std::string_view name, std::size_t maxSize);

} // namespace pondrel
