#pragma once

// The program's three forms and the entry that creates them.
//
// MainForm, ZQSelectDlg and AboutBox refer to the one form of each kind; each is set when the
// entry creates that form and stays valid until the program ends (a null pointer before that).

#include <functional>
#include <memory>
#include <vector>

#include <QWidget>

namespace pondrel {

class TMainForm;
class TZQSelectDlg;
class TAboutBox;

extern TMainForm* MainForm;
extern TZQSelectDlg* ZQSelectDlg;
extern TAboutBox* AboutBox;

// Creates one form and sets its program-wide reference.
using FormCreation = std::function<std::unique_ptr<QWidget>()>;

// The entry: creates the forms in the order given (the first is the main window), shows the main
// window and runs the event loop until it is closed; returns 0. Everything runs inside one
// exception handler: an exception while the forms are created is shown in a message box, the
// forms not yet created are not created, no window is shown and the loop does not run. The
// forms are destroyed, the last created first, before it returns.
int RunForms(const std::vector<FormCreation>& creations);

} // namespace pondrel
