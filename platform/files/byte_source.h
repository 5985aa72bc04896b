#pragma once

// Random-access reads of a file's bytes, bounded by its size: the readers of program files and
// resource modules ask for each header and table where it lies instead of loading a whole program
// file, and tests hand them bytes held in memory.
//
// Files beside the program are outside input: anyone can put a link to a device or a FIFO there
// under the name of a module. Both readers of files here open only what is a regular file once
// links are followed, never wait in the open, and read no more than they were asked for.

#include "base/file_descriptor.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace pondrel {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t Size() const = 0;
    // Fills `out` with the bytes at `offset`; false, and `out` unspecified, when any of them lies
    // past the end or cannot be read.
    virtual bool Read(std::uint64_t offset, std::span<std::uint8_t> out) const = 0;
};

class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::uint64_t Size() const override { return bytes_.size(); }
    bool Read(std::uint64_t offset, std::span<std::uint8_t> out) const override;

private:
    std::span<const std::uint8_t> bytes_;
};

// A file opened for reading; Open() is false when it cannot be opened or is not a regular file.
// Its size is the one the system gives when it is opened; nothing past it is read.
class FileSource final : public ByteSource {
public:
    FileSource() = default;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;
    bool Open(const std::filesystem::path& path);
    std::uint64_t Size() const override { return size_; }
    bool Read(std::uint64_t offset, std::span<std::uint8_t> out) const override;

private:
    FileDescriptor descriptor_;
    std::uint64_t size_ = 0;
};

// The whole of a regular file of at most `maxSize` bytes; nothing when it cannot be opened, is
// not a regular file, or holds more. The bytes are counted as they are read, so a file whose
// size the system gives as 0 (those of /proc) is bounded all the same.
std::optional<std::vector<std::uint8_t>> ReadRegularFile(const std::filesystem::path& path,
                                                         std::size_t maxSize);

} // namespace pondrel
