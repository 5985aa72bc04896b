// The program's entry: the application object, then the three forms in their order (the main
// window, the selection dialog, the version dialog), then the event loop until the main window
// is closed.

#include "about/about_box.h"
#include "app/forms.h"
#include "app/main_form.h"
#include "discovery/zq_select_dlg.h"
#include "platform/net/linux_network_services.h"
#include "platform/net/socket_udp_client.h"
#include "platform/qt/application.h"

#include <QIcon>

int main(int argc, char** argv) {
    using namespace pondrel;
    // Qt is given the program's name only; the parameters are the program's switches.
    Application app(argc, argv);
    Application::setApplicationName(QStringLiteral("pondrel"));
    Application::SetTitle(QStringLiteral("Pondrel"));
    Application::setWindowIcon(QIcon(QStringLiteral(":/icons/pondrel.png")));
    const Parameters& parameters = app.ProgramParameters();
    // The system's address and neighbour tables, for the main window and the dialog; declared
    // before the forms, so it outlives them.
    LinuxNetworkServices services;

    return RunForms({
        [&] {
            auto form = std::make_unique<TMainForm>(parameters, services);
            MainForm = form.get();
            return std::unique_ptr<QWidget>(std::move(form));
        },
        // Its constructor runs the first discovery scan, before any window is shown.
        [&] {
            auto form =
                std::make_unique<TZQSelectDlg>(MainForm->ProgramSwitches().ZoneMode, services,
                                               std::make_unique<SocketUdpClient>(), MainForm);
            ZQSelectDlg = form.get();
            return std::unique_ptr<QWidget>(std::move(form));
        },
        [] {
            auto form = std::make_unique<TAboutBox>(MainForm);
            AboutBox = form.get();
            return std::unique_ptr<QWidget>(std::move(form));
        },
    });
}
