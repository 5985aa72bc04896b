#include "app/forms.h"

#include "platform/qt/application.h"

#include <QApplication>

namespace pondrel {

TMainForm* MainForm = nullptr;
TZQSelectDlg* ZQSelectDlg = nullptr;
TAboutBox* AboutBox = nullptr;

int RunForms(const std::vector<FormCreation>& creations) {
    std::vector<std::unique_ptr<QWidget>> forms;
    try {
        for (const FormCreation& create : creations) {
            forms.push_back(create());
        }
        if (!forms.empty()) {
            QApplication::setQuitOnLastWindowClosed(true);
            forms.front()->show();
            QApplication::exec();
        }
    } catch (...) {
        ShowException(std::current_exception());
    }
    // The last created first: the dialogs have the main window as their Qt parent, which deletes
    // its children with itself; destroyed first, it would delete the dialogs that their own
    // pointers here still hold.
    while (!forms.empty()) {
        forms.pop_back();
    }
    MainForm = nullptr;
    ZQSelectDlg = nullptr;
    AboutBox = nullptr;
    return 0;
}

} // namespace pondrel
