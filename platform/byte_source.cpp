/*
 * Reads bytes from a span in memory or from a stdio file whose size is fixed when it is opened.
 * Both refuse, before copying anything, any read that would reach past that size.
 */
#include "platform/byte_source.h"

#include <climits>
#include <cstring>
#include <system_error>

namespace pondrel {

bool MemorySource::Read(std::uint64_t offset, std::span<std::uint8_t> out) const {
    // Tested as out.size() > size - offset so that no sum can overflow. With size 10, offset 8 and
    // 3 bytes asked, 3 > 2 and the read is refused.
    if (offset > bytes_.size() || out.size() > bytes_.size() - offset) {
        return false;
    }
    // Skips memcpy for an empty read, which succeeds even at offset == size.
    if (!out.empty()) {
        std::memcpy(out.data(), bytes_.data() + offset, out.size());
    }
    return true;
}

FileSource::~FileSource() {
    if (file_ != nullptr) {
        std::fclose(file_);
    }
}

bool FileSource::Open(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return false;
    }
    const auto size = std::filesystem::file_size(path, error);
    if (error) {
        return false;
    }
    file_ = std::fopen(path.c_str(), "rb");
    if (file_ == nullptr) {
        return false;
    }
    // The size is stored only once fopen has succeeded.
    size_ = size;
    return true;
}

bool FileSource::Read(std::uint64_t offset, std::span<std::uint8_t> out) const {
    if (file_ == nullptr || offset > size_ || out.size() > size_ - offset) {
        return false;
    }
    if (out.empty()) {
        return true;
    }
    // fseek takes a long, so larger offsets are refused rather than truncated.
    if (offset > static_cast<std::uint64_t>(LONG_MAX) ||
        std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0) {
        return false;
    }
    return std::fread(out.data(), 1, out.size(), file_) == out.size();
}

} // namespace pondrel
