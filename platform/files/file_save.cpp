#include "platform/files/file_save.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace pondrel {
namespace {

// A failure of one step: the system's error number, or 0 with a text of our own.
struct SaveError {
    int error = 0;
    QString text;
};

[[noreturn]] void Fail(const QString& path, const SaveError& reason) {
    const QString why = reason.error != 0 ? qt_error_string(reason.error) : reason.text;
    throw std::runtime_error(
        QString(QDir::toNativeSeparators(path) + QLatin1Char('\n') + why).toStdString());
}

QString NotARegularFile() {
    return QCoreApplication::translate("FileSave", "通常のファイルではありません");
}

// The file that a link leads to, through every link on the way; the path itself when it is no
// link, or when the links go round.
QString FinalFile(const QString& path) {
    QFileInfo file(path);
    for (int depth = 0; depth < 40 && file.isSymLink(); ++depth) {
        file.setFile(file.symLinkTarget());
    }
    return file.isSymLink() ? path : file.filePath();
}

// Writes all of `bytes` from the file's start on; 0, or the error number.
int WriteAll(int descriptor, const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::pwrite(descriptor, bytes.data() + done, bytes.size() - done,
                                       static_cast<off_t>(done));
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            return wrote < 0 ? errno : EIO;
        }
        done += static_cast<std::size_t>(wrote);
    }
    return 0;
}

int Close(int descriptor) {
    // Linux releases the descriptor even when close fails, so it is not tried again.
    return ::close(descriptor) == 0 || errno == EINTR ? 0 : errno;
}

mode_t NewFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// The new file beside the old one: written, on disk, then renamed over it. Sets `mayNotCreate`
// when the folder refused the new file for want of permission.
std::optional<SaveError> ReplaceFile(const QByteArray& target, mode_t mode,
                                     const std::vector<std::uint8_t>& bytes, bool& mayNotCreate) {
    QByteArray name = target + ".XXXXXX";
    const int descriptor = ::mkostemp(name.data(), O_CLOEXEC);
    if (descriptor < 0) {
        mayNotCreate = errno == EACCES;
        return SaveError{errno, {}};
    }
    int error = ::fchmod(descriptor, mode) == 0 ? 0 : errno;
    if (error == 0) {
        error = WriteAll(descriptor, bytes);
    }
    if (error == 0 && ::fsync(descriptor) != 0) {
        error = errno;
    }
    const int closed = Close(descriptor);
    error = error != 0 ? error : closed;
    if (error == 0 && ::rename(name.constData(), target.constData()) != 0) {
        error = errno;
    }
    if (error != 0) {
        ::unlink(name.constData());
        return SaveError{error, {}};
    }
    return std::nullopt;
}

// The old file written over. posix_fallocate gives the file its new size in blocks of its own
// before any byte changes: when the disk is full it fails, and the file is cut back to the size
// it had. The old bytes past the new size go only once all of the new ones are written.
std::optional<SaveError> WriteInPlace(const QByteArray& target,
                                      const std::vector<std::uint8_t>& bytes) {
    const int descriptor = ::open(target.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) {
        return SaveError{errno, {}};
    }
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        const int error = errno;
        Close(descriptor);
        return SaveError{error, {}};
    }
    if (!S_ISREG(status.st_mode)) { // changed since it was looked at
        Close(descriptor);
        return SaveError{0, NotARegularFile()};
    }
    const off_t size = static_cast<off_t>(bytes.size());
    int error = size > 0 ? ::posix_fallocate(descriptor, 0, size) : 0;
    if (error != 0) {
        // Not one old byte has changed; a failed reservation may have left the file longer.
        const int cut = ::ftruncate(descriptor, status.st_size);
        static_cast<void>(cut);
    }
    if (error == 0) {
        error = WriteAll(descriptor, bytes);
    }
    if (error == 0 && ::ftruncate(descriptor, size) != 0) {
        error = errno;
    }
    if (error == 0 && ::fsync(descriptor) != 0) {
        error = errno;
    }
    const int closed = Close(descriptor);
    error = error != 0 ? error : closed;
    return error != 0 ? std::optional<SaveError>(SaveError{error, {}}) : std::nullopt;
}

} // namespace

void SaveToFile(const QString& path, const std::vector<std::uint8_t>& bytes) {
    const QByteArray target = QFile::encodeName(FinalFile(path));
    struct stat status {};
    const bool exists = ::stat(target.constData(), &status) == 0;
    if (exists && !S_ISREG(status.st_mode)) {
        Fail(path, {0, NotARegularFile()});
    }
    bool mayNotCreate = false;
    auto failed =
        ReplaceFile(target, exists ? status.st_mode & 0777 : NewFileMode(), bytes, mayNotCreate);
    if (failed && mayNotCreate && exists) {
        failed = WriteInPlace(target, bytes);
    }
    if (failed) {
        Fail(path, *failed);
    }
}

} // namespace pondrel
