#pragma once

// What the version dialog shows, read from the version blocks without a window: the program
// file's, and outside a Japanese locale the English resource module's. The dialog only puts
// these texts into its labels.

#include <QString>

namespace pondrel {

// Which blocks are read: in a Japanese locale the program's alone.
enum class AboutLocale { Japanese, NotJapanese };

struct AboutTexts {
    // The module's product name, else the program's.
    QString productName;
    // "Version " with the program's product version; "" when it has none, and the dialog then
    // shows its form's own caption.
    QString version;
    // "[PID:" with the program's identifier and "]"; "" when it has none. It follows the version.
    QString programId;
    // The program's file version, shown only on request.
    QString fileVersion;
    // The program's copyright, two spaces and the company name (the module's, else the
    // program's; left out when neither has one), and the line "All Right Reserved."; "" when the
    // program has no copyright, and the dialog then leaves its label as it is.
    QString copyright;
    // The module's comments, else the program's.
    QString comments;
};

// The module is named like the program with the extension ".enu", matched without regard to
// case; outside a Japanese locale, when it is not there, the program file stands in for it.
AboutTexts ReadAboutTexts(const QString& programPath, AboutLocale locale);

} // namespace pondrel
