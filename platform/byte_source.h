#pragma once

// Random-access reads of a file's bytes, bounded by its size: the readers of program files and
// resource modules ask for each header and table where it lies instead of loading a whole program
// file, and tests hand them bytes held in memory.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>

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
class FileSource final : public ByteSource {
public:
    FileSource() = default;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;
    ~FileSource() override;
    bool Open(const std::filesystem::path& path);
    std::uint64_t Size() const override { return size_; }
    bool Read(std::uint64_t offset, std::span<std::uint8_t> out) const override;

private:
    std::FILE* file_ = nullptr;
    std::uint64_t size_ = 0;
};

} // namespace pondrel
