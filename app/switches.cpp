/*
 * Turns the command-line parameters into the window's Switches: each flag needs a whole parameter
 * of '/' or '-' plus its name, and the target address is taken from the last parameter starting
 * with "/ip=".
 */
#include "app/switches.h"

namespace pondrel {

namespace {

// Folds only ASCII capitals, so the bytes of multi-byte UTF-8 characters must match exactly.
char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i])) {
            return false;
        }
    }
    return true;
}

} // namespace

bool FindCmdLineSwitch(const Parameters& parameters, std::string_view name) {
    for (const std::string& parameter : parameters) {
        // The size test rejects longer parameters before any comparison: for "bw" only
        // three-character parameters such as "-BW" can match, never "/bwx".
        if (parameter.size() == name.size() + 1 && (parameter[0] == '/' || parameter[0] == '-') &&
            EqualsIgnoringCase(std::string_view(parameter).substr(1), name)) {
            return true;
        }
    }
    return false;
}

Switches ReadSwitches(const Parameters& parameters) {
    Switches s;
    s.NoTimeout = FindCmdLineSwitch(parameters, "notimeout");
    s.BlackOnWhite = FindCmdLineSwitch(parameters, "bw");
    s.WhiteOnBlack = FindCmdLineSwitch(parameters, "wb");
    s.ZoneMode = FindCmdLineSwitch(parameters, "zone");
    if (s.WhiteOnBlack) {
        s.BlackOnWhite = false;
    }

    constexpr std::string_view prefix = "/ip=";
    // The loop does not stop at a match, so a later "/IP=" overwrites an earlier one, while "-ip="
    // never matches.
    for (const std::string& parameter : parameters) {
        if (parameter.size() >= prefix.size() &&
            EqualsIgnoringCase(std::string_view(parameter).substr(0, prefix.size()), prefix)) {
            s.PresetTargetAddress = parameter.substr(prefix.size());
        }
    }
    return s;
}

} // namespace pondrel
