// The program's entry: the application object, then the three forms in their order (the main
// window, the selection dialog, the version dialog), then the event loop until the main window
// is closed.

#include "about/about_box.h"
#include "app/forms.h"
#include "app/main_form.h"
#include "platform/application.h"

#include <QIcon>

int main(int argc, char** argv) {
    using namespace pondrel;
    // Qt is given the program's name only; the parameters are the program's switches.
    Application app(argc, argv);
    Application::setApplicationName(QStringLiteral("pondrel"));
    Application::SetTitle(QStringLiteral("Pondrel"));
    Application::setWindowIcon(QIcon(QStringLiteral(":/icons/pondrel.png")));
    const Parameters& parameters = app.ProgramParameters();

    return RunForms({
        [&] {
            auto form = std::make_unique<TMainForm>(parameters);
            MainForm = form.get();
            return std::unique_ptr<QWidget>(std::move(form));
        },
        // The selection dialog is created here, between the main window and the version dialog.
        [] {
            auto form = std::make_unique<TAboutBox>(MainForm);
            AboutBox = form.get();
            return std::unique_ptr<QWidget>(std::move(form));
        },
    });
}
