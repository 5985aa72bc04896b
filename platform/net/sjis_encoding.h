#pragma once

// The text encoding of code page 932 (Shift-JIS as Windows has it), through glibc's iconv:
// every request to an instrument goes out as these bytes and every reply is read as them.

#include <memory>

#include <QByteArray>
#include <QString>

namespace pondrel {

class SjisEncoding {
public:
    // Throws std::runtime_error when the system has no CP932 converter.
    SjisEncoding();

    SjisEncoding(const SjisEncoding&) = delete;
    SjisEncoding& operator=(const SjisEncoding&) = delete;

    // The code page 932 bytes of the text, with nothing added (no terminator, no line end).
    // A character that code page 932 cannot hold becomes '?'.
    QByteArray GetBytes(const QString& text) const;

    // The text of code page 932 bytes, whatever they hold: a byte sequence that is no valid
    // code page 932 becomes U+FFFD and the decoding goes on after it; a NUL byte is kept as
    // U+0000. Never fails.
    QString GetString(const QByteArray& bytes) const;

private:
    // Closes an iconv converter.
    struct ConverterClose {
        void operator()(void* converter) const;
    };
    // One direction of the conversion; iconv_t is a pointer type, so it is held as one.
    using Converter = std::unique_ptr<void, ConverterClose>;

    Converter ToSjis;
    Converter FromSjis;
};

} // namespace pondrel
