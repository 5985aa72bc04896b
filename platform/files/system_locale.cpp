/*
 * Derives the message language from the POSIX locale environment variables, for the
 * Japanese-locale check.
 */
#include "platform/files/system_locale.h"

#include <cstdlib>

namespace pondrel {

std::string MessageLanguage() {
    std::string locale;
    // An empty variable is passed over as if it were unset.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            locale = value;
            break;
        }
    }
    std::string language = locale.substr(0, locale.find_first_of("_.@"));
    for (char& c : language) {
        // Only ASCII letters change, whatever the C library's current locale.
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    if (language == "c" || language == "posix") {
        return {};
    }
    return language;
}

bool IsJapaneseLocale() {
    return MessageLanguage() == "ja";
}

} // namespace pondrel
