// The main of the network tests of the program's windows: the program's application object on
// the offscreen platform, then every test, inside the test bed only.

#include "platform/qt/application.h"
#include "tests/support/net/testbed.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    pondrel::Application app(argc, argv);
    pondrel::Application::SetTitle(QStringLiteral("Pondrel"));
    return pondrel::testbed::RunNetTests(argc, argv);
}
