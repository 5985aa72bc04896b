// Shows the version dialog as the program would and saves a picture of it:
//   about_box_shot OUTPUT.png [MODULE]
// With MODULE (an English resource module) the dialog is shown in English beside a copy of this
// program, as the program shows it outside a Japanese locale; without it, in Japanese.
#include "about/about_box.h"
#include "app/language.h"
#include "platform/files/resource_module.h"
#include "tests/support/qt/module_beside.h"

#include <QApplication>
#include <QStyle>
#include <QTemporaryDir>
#include <QTimer>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 2) {
        return 2;
    }
    QTemporaryDir folder;
    if (arguments.size() > 2) {
        pondrel::testing::PutModuleBeside(folder, arguments.at(2));
    }
    pondrel::SelectResource(false);

    pondrel::TAboutBox box;
    box.SetProgramIcon(application.style()->standardIcon(QStyle::SP_ComputerIcon));
    box.show();
    int status = 1;
    QTimer::singleShot(300, [&] {
        status = box.grab().save(arguments.at(1)) ? 0 : 1;
        application.quit();
    });
    application.exec();
    return status;
}
