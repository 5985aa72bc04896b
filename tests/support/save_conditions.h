#pragma once

// What the tests of saving need of the file system: a full disk, and a user who may not make new
// files where root could.

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <string>
#include <sys/fsuid.h>
#include <sys/mount.h>
#include <unistd.h>
#include <vector>

namespace pondrel::testing {

// A tmpfs of a few pages mounted over a folder, in a mount namespace of the calling thread's own,
// so that nothing of it is seen outside the test process. Needs the right to make mount
// namespaces (root); Why() says what failed where it could not be made, for a GTEST_SKIP.
class SmallFilesystem {
public:
    SmallFilesystem(std::string folder, std::size_t bytes) : folder_(std::move(folder)) {
        if (::unshare(CLONE_NEWNS) != 0) {
            why_ =
                std::string("no mount namespace of our own (needs root): ") + std::strerror(errno);
            return;
        }
        // Mounts made from here on stay in this namespace.
        if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            why_ = std::string("mounts not made private: ") + std::strerror(errno);
            return;
        }
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
        if (::mount("pondrel-test", folder_.c_str(), "tmpfs", MS_NOSUID, options.c_str()) != 0) {
            why_ = std::string("no tmpfs: ") + std::strerror(errno);
            return;
        }
        mounted_ = true;
    }
    ~SmallFilesystem() {
        if (mounted_) {
            ::umount2(folder_.c_str(), MNT_DETACH);
        }
    }
    SmallFilesystem(const SmallFilesystem&) = delete;
    SmallFilesystem& operator=(const SmallFilesystem&) = delete;

    bool Mounted() const { return mounted_; }
    const std::string& Why() const { return why_; }

    // Takes every block that is left, with a file of the given name; true once the disk is full.
    bool Fill(const std::string& name = "filler") const {
        const int descriptor =
            ::open((folder_ + "/" + name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (descriptor < 0) {
            return false;
        }
        const std::vector<char> block(4096, 'f');
        ssize_t wrote = 0;
        do {
            wrote = ::write(descriptor, block.data(), block.size());
        } while (wrote > 0);
        const bool full = wrote < 0 && errno == ENOSPC;
        ::close(descriptor);
        return full;
    }

private:
    std::string folder_;
    std::string why_;
    bool mounted_ = false;
};

// Runs the file accesses of this thread as another user while it lives: as root, the user
// "nobody", without root's right to write anywhere; otherwise as oneself.
class FileAccessAsUser {
public:
    FileAccessAsUser() : previous_(::setfsuid(Uid())) {}
    ~FileAccessAsUser() { ::setfsuid(static_cast<uid_t>(previous_)); }
    FileAccessAsUser(const FileAccessAsUser&) = delete;
    FileAccessAsUser& operator=(const FileAccessAsUser&) = delete;

    static uid_t Uid() { return ::geteuid() == 0 ? 65534 : ::geteuid(); }

private:
    int previous_;
};

} // namespace pondrel::testing
