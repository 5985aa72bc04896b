#pragma once

// "The version block of a file": the program carries its VS_VERSIONINFO block in an ELF section
// of its own, and the English resource module carries its block as a file inside it. This is the
// one place that knows both; the version reader only ever sees the block's bytes.

#include "platform/files/byte_source.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

namespace pondrel {

inline constexpr std::string_view VersionSectionName = ".pondrel_version";
inline constexpr std::u16string_view ModuleVersionEntry = u"version/pondrel.ver";
// A block's own length field has 16 bits; a little more leaves room for trailing padding.
inline constexpr std::size_t MaxVersionBlockSize = 0x10000 + 16;

// The block's bytes; empty when the file cannot be read, is neither an ELF file nor a resource
// module, or carries no block.
std::vector<std::uint8_t> ReadVersionBlock(const std::filesystem::path& file);
std::vector<std::uint8_t> ReadVersionBlock(const ByteSource& file);

} // namespace pondrel
