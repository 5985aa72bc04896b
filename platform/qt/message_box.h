#pragma once

// The program's two kinds of modal boxes. Both run the event loop while they are open, so timers
// and socket notifications are served behind them, and both return when the user has closed
// them.

#include <QString>

class QWidget;

namespace pondrel {

// A plain message: no icon, one OK button, the application's title as its caption.
void ShowMessage(QWidget* parent, const QString& text);

// An error box: error icon, one OK button, the caption that the caller gives (ErrorCaption).
void ErrorBox(QWidget* parent, const QString& caption, const QString& text);

// The caption of error boxes: "エラー", one of the platform's own texts; the English module
// translates it together with the program's string table (where it is id 65501).
QString ErrorCaption();

} // namespace pondrel
