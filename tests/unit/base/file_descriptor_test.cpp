#include "base/file_descriptor.h"

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <utility>

namespace pondrel {
namespace {

bool IsOpen(int descriptor) {
    return ::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF;
}

// Two ends of a pipe: real descriptors that the test can watch being closed.
struct Pipe {
    Pipe() { EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0); }
    int ends[2] = {-1, -1};
};

TEST(FileDescriptor, ClosesWhatItOwnsOnceWhenItEnds) {
    Pipe pipe;
    {
        const FileDescriptor owner(pipe.ends[0]);
        EXPECT_TRUE(owner.valid());
        EXPECT_EQ(owner.get(), pipe.ends[0]);
    }
    EXPECT_FALSE(IsOpen(pipe.ends[0]));
    ::close(pipe.ends[1]);
}

TEST(FileDescriptor, MovingHandsOverTheOwnership) {
    Pipe pipe;
    FileDescriptor first(pipe.ends[0]);
    FileDescriptor second(std::move(first));
    EXPECT_FALSE(first.valid()); // NOLINT(bugprone-use-after-move): a moved-from owner is empty
    EXPECT_EQ(second.get(), pipe.ends[0]);

    // Assigning closes what the target held and takes the other's.
    FileDescriptor third(pipe.ends[1]);
    third = std::move(second);
    EXPECT_FALSE(IsOpen(pipe.ends[1]));
    EXPECT_EQ(third.get(), pipe.ends[0]);
    EXPECT_TRUE(IsOpen(pipe.ends[0]));
    third.reset();
    EXPECT_FALSE(third.valid());
    EXPECT_FALSE(IsOpen(pipe.ends[0]));
}

TEST(FileDescriptor, ReleaseGivesItUpWithoutClosing) {
    Pipe pipe;
    int released = -1;
    {
        FileDescriptor owner(pipe.ends[0]);
        released = owner.release();
        EXPECT_FALSE(owner.valid());
        EXPECT_EQ(owner.release(), -1);
    }
    EXPECT_EQ(released, pipe.ends[0]);
    EXPECT_TRUE(IsOpen(released));
    ::close(pipe.ends[0]);
    ::close(pipe.ends[1]);
}

// A failed open's -1 (or any negative number) is no descriptor, and nothing is closed for it.
TEST(FileDescriptor, NegativeNumbersAreNone) {
    const FileDescriptor none(-7);
    EXPECT_FALSE(none.valid());
    EXPECT_EQ(none.get(), -1);
    FileDescriptor empty;
    empty.reset(-1);
    EXPECT_FALSE(empty.valid());
}

} // namespace
} // namespace pondrel
