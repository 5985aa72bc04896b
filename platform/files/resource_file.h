#pragma once

// Reads Qt binary resource files (the output of `rcc --binary`) without Qt: the English resource
// module is one, and the program checks it and reads its translation and its version block
// through these functions; Qt is given only the translation, once that has passed its own check
// (platform/files/translation_file.h). Every offset and count is checked against the file's size.

#include "platform/files/byte_source.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace pondrel {

// True when the file has the resource file's header and every node of its tree that can be
// reached from the root, with its name and its data, lies inside the file, the tree has no
// cycles, and no file in it is compressed. Qt's resource reader trusts these offsets, and it
// unpacks a compressed file to the size that the file claims, whatever that is; a file that
// passes could be handed to it. The program's own modules are stored uncompressed.
bool IsWellFormedResourceFile(const ByteSource& file);

// The bytes of the stored (not compressed) file at `path` ("folder/name", names compared exactly);
// nothing when there is none, it is compressed, it is larger than `maxSize`, or the file is
// damaged on the way to it.
std::optional<std::vector<std::uint8_t>>
ReadResourceFileEntry(const ByteSource& file, std::u16string_view path, std::size_t maxSize);

} // namespace pondrel
