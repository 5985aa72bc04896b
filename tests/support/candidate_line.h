#pragma once

// A line of the selection dialog's list of candidates, written out independently of the
// program: version, tag with serial, address, in columns of 10 and 11.

#include <string_view>

#include <QLatin1Char>
#include <QString>

namespace pondrel::testing {

inline QString L(const char* version, const char* tagSerial, std::string_view address) {
    return QString::fromUtf8(version).leftJustified(10, QLatin1Char(' ')) + QLatin1Char(' ') +
           QString::fromLatin1(tagSerial).leftJustified(11, QLatin1Char(' ')) + QLatin1Char(' ') +
           QString::fromLatin1(address.data(), static_cast<qsizetype>(address.size()));
}

} // namespace pondrel::testing
