#pragma once

// Reads Qt binary resource files (the output of `rcc --binary`) without Qt: the English resource
// module is one, and the program checks it and reads its version block through these functions
// before Qt is given the file. Every offset and count is checked against the file's size.

#include "platform/byte_source.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace pondrel {

// True when the file has the resource file's header and every node of its tree that can be
// reached from the root, with its name and its data, lies inside the file, and the tree has no
// cycles. Qt trusts these offsets when it reads the file; this is what lets us hand it a module
// that we did not build.
bool IsWellFormedResourceFile(const ByteSource& file);

// The bytes of the stored (not compressed) file at `path` ("folder/name", names compared exactly);
// nothing when there is none, it is compressed, it is larger than `maxSize`, or the file is
// damaged on the way to it.
std::optional<std::vector<std::uint8_t>>
ReadResourceFileEntry(const ByteSource& file, std::u16string_view path, std::size_t maxSize);

} // namespace pondrel
