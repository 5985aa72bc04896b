/*
 * Reads bytes from memory or from POSIX descriptors, and reads whole files within a bound.
 * OpenRegularFile serves both file readers. It opens without blocking, then checks the opened
 * descriptor with fstat, so the type it checks is that of the file actually opened. ReadAt repeats
 * pread until the span is full, end of file is reached or an error occurs. Callers compare its
 * count with what they asked for.
 */
#include "platform/files/byte_source.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace pondrel {

namespace {

// O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer, and a read of one
// for its data. Regular files ignore it.
FileDescriptor OpenRegularFile(const std::filesystem::path& path, std::uint64_t& size) {
    FileDescriptor descriptor;
    // Retries only an open interrupted by a signal; any other failure returns the invalid
    // descriptor.
    do {
        descriptor.reset(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    } while (!descriptor.valid() && errno == EINTR);
    if (!descriptor.valid()) {
        return descriptor;
    }
    struct stat status {};
    // Anything but a regular file with a non-negative size is refused.
    if (::fstat(descriptor.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0) {
        return FileDescriptor();
    }
    size = static_cast<std::uint64_t>(status.st_size);
    return descriptor;
}

// Reads up to out.size() bytes at `offset`; how many came, or -1 on an error.
std::ptrdiff_t ReadAt(int descriptor, std::uint64_t offset, std::span<std::uint8_t> out) {
    std::size_t done = 0;
    while (done < out.size()) {
        // off_t may be narrower than 64 bits; an offset it cannot hold fails rather than wrapping.
        if (offset + done > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
            return -1;
        }
        // pread leaves the descriptor's file position alone, so Read keeps no seek state and stays
        // const.
        const ssize_t got = ::pread(descriptor, out.data() + done, out.size() - done,
                                    static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return -1;
        }
        // End of file before the span is full gives a short count.
        if (got == 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    return static_cast<std::ptrdiff_t>(done);
}

} // namespace

bool MemorySource::Read(std::uint64_t offset, std::span<std::uint8_t> out) const {
    if (offset > bytes_.size() || out.size() > bytes_.size() - offset) {
        return false;
    }
    if (!out.empty()) {
        std::memcpy(out.data(), bytes_.data() + offset, out.size());
    }
    return true;
}

bool FileSource::Open(const std::filesystem::path& path) {
    // Clears any earlier descriptor first, so a failed Open leaves every Read refused.
    descriptor_.reset();
    size_ = 0;
    std::uint64_t size = 0;
    descriptor_ = OpenRegularFile(path, size);
    if (!descriptor_.valid()) {
        return false;
    }
    size_ = size;
    return true;
}

bool FileSource::Read(std::uint64_t offset, std::span<std::uint8_t> out) const {
    if (!descriptor_.valid() || offset > size_ || out.size() > size_ - offset) {
        return false;
    }
    // A file that has shrunk since Open gives a short count and so false.
    return ReadAt(descriptor_.get(), offset, out) == static_cast<std::ptrdiff_t>(out.size());
}

std::optional<std::vector<std::uint8_t>> ReadRegularFile(const std::filesystem::path& path,
                                                         std::size_t maxSize) {
    std::uint64_t size = 0;
    const FileDescriptor descriptor = OpenRegularFile(path, size);
    if (!descriptor.valid()) {
        return std::nullopt;
    }
    // One byte more than allowed tells a file that holds more than its size says.
    maxSize = std::min(maxSize, std::numeric_limits<std::size_t>::max() - 1);
    std::optional<std::vector<std::uint8_t>> result;
    if (size <= maxSize) {
        // One byte beyond the reported size: filling it proves the file holds more. With size 0
        // and maxSize 100, the buffer has 1 byte. Once filled, it grows to min(101, 4098) = 101.
        // Filling all 101 bytes then gives nothing.
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size) + 1);
        std::size_t done = 0;
        for (;;) {
            const std::ptrdiff_t got =
                ReadAt(descriptor.get(), done, std::span(bytes).subspan(done));
            // A read error gives no result, even after some bytes have arrived.
            if (got < 0) {
                break;
            }
            done += static_cast<std::size_t>(got);
            // Room left over means end of file was reached, so the bytes read are the whole file.
            if (done < bytes.size()) {
                bytes.resize(done);
                result = std::move(bytes);
                break;
            }
            // All maxSize + 1 bytes were filled, so the file is too large.
            if (bytes.size() > maxSize) {
                break;
            }
            // Grows by doubling plus 4096 bytes, capped at maxSize + 1 so that the last step can
            // still catch an oversized file.
            bytes.resize(std::min(maxSize + 1, bytes.size() * 2 + 4096));
        }
    }
    return result;
}

} // namespace pondrel
