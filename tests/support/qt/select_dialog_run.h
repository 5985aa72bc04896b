#pragma once

// A modal run of the selection dialog, driven from the event loop: what the dialog's tests on
// fakes and its network tests both do.

#include "discovery/zq_select_dlg.h"
#include "tests/support/qt/modal_driver.h"
#include "ui_zq_select_dlg.h"

#include <functional>
#include <vector>

#include <QMessageBox>
#include <QString>
#include <QTest>

namespace pondrel::testing {

// What one modal run came to.
struct SelectDialogRun {
    int result = 0;
    std::vector<SeenBox> boxes;
    std::vector<int> boxButtons; // the number of buttons of each box
    bool stayedOpen = false;     // still open once the user's actions were done
};

// Runs the dialog modally with the address; `user` acts inside the run, and whatever it leaves
// open is then cancelled. Message boxes are answered with OK.
inline SelectDialogRun RunSelectDialog(TZQSelectDlg& dialog, const QString& address,
                                       const std::function<void(TZQSelectDlg&)>& user) {
    SelectDialogRun run;
    ModalDriver driver([&](QWidget* modal) {
        if (modal == &dialog) {
            user(dialog);
            if (dialog.isVisible()) {
                run.stayedOpen = true;
                QTest::mouseClick(dialog.ui->CancelBtn, Qt::LeftButton);
            }
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            run.boxButtons.push_back(static_cast<int>(box->buttons().size()));
            ModalDriver::Press(box, QMessageBox::Ok);
        }
    });
    run.result = dialog.Execute(address);
    run.boxes = driver.Boxes();
    return run;
}

} // namespace pondrel::testing
