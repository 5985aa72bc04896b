/*
 * Closes the held descriptor when it is replaced or its owner is destroyed.
 */
#include "base/file_descriptor.h"

#include <unistd.h>

namespace pondrel {

FileDescriptor::~FileDescriptor() {
    reset();
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        reset(other.release());
    }
    return *this;
}

void FileDescriptor::reset(int descriptor) {
    const int old = descriptor_;
    descriptor_ = descriptor < 0 ? -1 : descriptor;
    // Resetting to the number already held keeps that descriptor open.
    if (old >= 0 && old != descriptor_) {
        (void)::close(old);
    }
}

} // namespace pondrel
