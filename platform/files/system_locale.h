#pragma once

// The locale question: which language the system asks programs to speak.

#include <string>

namespace pondrel {

// The language part of the locale that messages follow: the first of LC_ALL, LC_MESSAGES and
// LANG that is set and not empty, cut before '_', '.' or '@' and lower-cased ("ja" for
// "ja_JP.UTF-8" and for "JA"); "" when none is set or the locale is "C" or "POSIX".
std::string MessageLanguage();

// True when the locale that messages follow is Japanese: MessageLanguage() is "ja" (so
// "ja_JP.UTF-8" and "JA" count; unset, "C" and "POSIX" do not).
bool IsJapaneseLocale();

} // namespace pondrel
