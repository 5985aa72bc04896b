// The one main of the offscreen GUI tests (linked into each by pondrel_test): the program's
// application object on the offscreen platform, unless the environment names another, then
// every test.

#include "platform/qt/application.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    pondrel::Application app(argc, argv);
    pondrel::Application::SetTitle(QStringLiteral("Pondrel"));
    return RUN_ALL_TESTS();
}
