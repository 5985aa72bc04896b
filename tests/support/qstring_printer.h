#pragma once

// Failures print texts, with the characters that matter here (blanks, control characters, NUL,
// quotes) made visible: "1.05\t\x00".

#include <ostream>

#include <QString>

inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"';
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'"' || u == u'\\') {
            *out << '\\' << static_cast<char>(u);
        } else if (u == u'\t') {
            *out << "\\t";
        } else if (u >= 32 && u < 127) {
            *out << static_cast<char>(u);
        } else if (u < 32 || u == 127) {
            static const char hex[] = "0123456789abcdef";
            *out << "\\x" << hex[u >> 4] << hex[u & 15];
        } else {
            *out << QString(c).toStdString();
        }
    }
    *out << '"';
}
