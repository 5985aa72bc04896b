/*
 * Keeps an optional append-mode log file, one flushed line per call, and turns raw bytes into
 * printable text for those lines.
 */
#include "tools/zqsim/log.h"

#include <cerrno>
#include <system_error>

namespace zqsim {

Log::Log(const std::string& path) : file_(std::fopen(path.c_str(), "a")) {
    if (file_ == nullptr) {
        throw std::system_error(errno, std::system_category(), "log " + path);
    }
}

Log::~Log() {
    if (file_ != nullptr) {
        std::fclose(file_);
    }
}

// A default-constructed Log has no file, so Line does nothing; the flush makes each line visible
// to a reader while the simulator runs.
void Log::Line(const std::string& text) {
    if (file_ == nullptr) {
        return;
    }
    std::fputs(text.c_str(), file_);
    std::fputc('\n', file_);
    std::fflush(file_);
}

std::string Printable(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // The backslash is escaped as well, so byte 0x5C shows as \x5c and cannot be confused with
        // the start of an escape.
        if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
            text += c;
        } else {
            text += "\\x";
            text += digits[byte >> 4];
            text += digits[byte & 0x0F];
        }
    }
    return text;
}

} // namespace zqsim
