#pragma once

// Saving a file whole or not at all: what the screenshot needs of the file layer. A save that
// fails leaves the earlier file as it was and throws an error that names the file and carries
// the system's message ("No space left on device").

#include <cstdint>
#include <vector>

#include <QString>

namespace pondrel {

// Writes `bytes` as the file at `path`; on failure throws std::runtime_error whose text (UTF-8) is
// the path, a line break and the reason.
//
// - The bytes go to a new file beside it, which replaces the file only once it is complete and on
//   disk. A link is followed: the file it leads to is replaced, the link stays. A replaced file
//   keeps its permissions; a new one gets those that the umask leaves of rw-rw-rw-.
// - Where the folder takes no new file (permission denied) but the file exists and may be
//   written, the file is written in place, as a plain write would: the user can replace it, so
//   the save must not fail for that. Room for the new bytes is made sure of first, so that a full
//   disk fails the save before any old byte is overwritten.
// - What is there and is not a regular file (a device, a FIFO, a folder) is refused: neither
//   written into nor replaced by a regular file.
void SaveToFile(const QString& path, const std::vector<std::uint8_t>& bytes);

} // namespace pondrel
