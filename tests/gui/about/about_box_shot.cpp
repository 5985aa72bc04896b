// Shows the version dialog as the program would and saves a picture of it:
//   about_box_shot OUTPUT.png [MODULE]
// With MODULE (an English resource module) the dialog is shown in English beside a copy of this
// program, as the program shows it outside a Japanese locale; without it, in Japanese.
#include "about/about_box.h"
#include "app/language.h"
#include "tests/support/qt/window_shot.h"

#include <QStyle>
#include <QTimer>

int main(int argc, char** argv) {
    pondrel::testing::WindowShot shot(argc, argv);
    if (!shot.Valid()) {
        return 2;
    }
    pondrel::SelectResource(false);

    pondrel::TAboutBox box;
    box.SetProgramIcon(shot.Application().style()->standardIcon(QStyle::SP_ComputerIcon));
    box.show();
    QTimer::singleShot(300, [&] { shot.Save(box.grab().toImage()); });
    return shot.Run();
}
