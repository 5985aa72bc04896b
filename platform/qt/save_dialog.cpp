/*
 * Turns the '|'-separated Filter into Qt name filters and runs a non-native save dialog, writing
 * the chosen path back to FileName only when the user accepts.
 */
#include "platform/qt/save_dialog.h"

#include <QFileDialog>

namespace pondrel {

QStringList SaveDialog::NameFilters(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    // Parts are taken two at a time, so a trailing description without a pattern is skipped;
    // "Text|*.txt" gives "Text (*.txt)", while "Text (*.txt)|*.txt" stays as it is.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString& description = parts[i];
        const QString& pattern = parts[i + 1];
        const QString shownPattern = QLatin1Char('(') + pattern + QLatin1Char(')');
        if (description.endsWith(shownPattern)) {
            filters.append(description);
        } else {
            filters.append(description + QLatin1Char(' ') + shownPattern);
        }
    }
    return filters;
}

bool SaveDialog::Execute(QWidget* parent) {
    QFileDialog dialog(parent, Title);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(NameFilters(Filter));
    dialog.setDefaultSuffix(DefaultExt);
    dialog.setSizeGripEnabled(true);
    // An empty FileName leaves the dialog's default selection.
    if (!FileName.isEmpty()) {
        dialog.selectFile(FileName);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return false;
    }
    FileName = dialog.selectedFiles().constFirst();
    return true;
}

} // namespace pondrel
