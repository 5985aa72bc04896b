#pragma once

// A file descriptor that its owner closes: once, when the owner ends, is reset, or is given
// another. Move-only, so that no two owners close the same number. An invalid descriptor (below
// 0, as the system's calls return on failure) is held as "none" and never closed.
//
// The close is not retried on EINTR: on Linux the descriptor is released whatever close
// returns, and a second close could hit a number that another open has reused meanwhile.

namespace pondrel {

class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int descriptor) : descriptor_(descriptor < 0 ? -1 : descriptor) {}
    ~FileDescriptor();

    FileDescriptor(FileDescriptor&& other) noexcept : descriptor_(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return descriptor_; }
    bool valid() const { return descriptor_ >= 0; }

    // Gives the descriptor up without closing it; the caller owns it from here. -1 when none.
    int release() {
        const int descriptor = descriptor_;
        descriptor_ = -1;
        return descriptor;
    }

    // Closes what is held and takes `descriptor` (none by default).
    void reset(int descriptor = -1);

private:
    int descriptor_ = -1;
};

} // namespace pondrel
