// Not a test by itself: the application object and the main window, made from the command line
// given as the program makes them, and shown. Prints, one "key=value" a line, what Qt's own
// command-line options would change and how the application's boxes draw Japanese text.
// entry_test.cpp runs it.

#include "app/main_form.h"
#include "platform/qt/application.h"
#include "tests/support/fake_network_services.h"
#include "ui_main_form.h"

#include <cstdio>

#include <QFileDialog>
#include <QMessageBox>
#include <QTest>
#include <QWindow>

namespace {

// Whether the widget's font draws kana and Latin letters in proportional faces.
const char* Pitch(const QWidget& widget) {
    const QFontMetrics metrics = widget.fontMetrics();
    const bool proportional = metrics.horizontalAdvance(QStringLiteral("ッ")) <
                                  metrics.horizontalAdvance(QStringLiteral("ゲ")) &&
                              metrics.horizontalAdvance(QStringLiteral("i")) <
                                  metrics.horizontalAdvance(QStringLiteral("W"));
    return proportional ? "proportional" : "fixed";
}

void Print(const char* key, const QString& value) {
    std::printf("%s=%s\n", key, value.toUtf8().constData());
}

} // namespace

int main(int argc, char** argv) {
    pondrel::Application app(argc, argv);
    pondrel::testing::FakeNetworkServices services; // the probe looks at the window only
    pondrel::TMainForm form(app.ProgramParameters(), services);
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) {
        return 1;
    }
    const QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Pondrel"),
                          QStringLiteral("接続できませんでした"));
    const QFileDialog dialog;
    Print("title", form.windowHandle()->title());
    Print("direction", form.layoutDirection() == Qt::RightToLeft ? QStringLiteral("rtl")
                                                                 : QStringLiteral("ltr"));
    Print("stylesheet", app.styleSheet());
    Print("target", form.ui->LtargetIP->text());
    Print("box", QString::fromLatin1(Pitch(box)));
    Print("dialog", QString::fromLatin1(Pitch(dialog)));
    return 0;
}
