#pragma once

// The save dialog: Qt's own file dialog (the same on every desktop, and one that tests can
// drive), modal, resizable, asking before it replaces an existing file. A name given without an
// extension gets DefaultExt. The dialog offers the file chosen at its last use.

#include <QString>

class QWidget;

namespace pondrel {

class SaveDialog {
public:
    QString Title;
    // Entries of a description and a pattern, all separated by '|': "Text files|*.txt".
    QString Filter;
    QString DefaultExt;
    // The full path of the chosen file; kept for the next use.
    QString FileName;

    // Runs the dialog; true when the user confirmed a file name, false when the user cancelled.
    bool Execute(QWidget* parent);

    // Qt's name filters for Filter: "description (pattern)", the pattern added only when the
    // description does not already end with it in parentheses.
    static QStringList NameFilters(const QString& filter);
};

} // namespace pondrel
