/*
 * Builds the Qt application from the program's name alone and keeps the real parameters for the
 * program. It routes every exception that escapes an event handler to a message box captioned with
 * the program's title. The display is registered in the constructor and removed in the destructor.
 */
#include "platform/qt/application.h"

#include "platform/qt/form_font.h"

#include <QMessageBox>

namespace pondrel {

namespace {

char* ProgramName(int argc, char** argv) {
    // A static array, because Qt keeps the argument pointer for the application's whole lifetime.
    static char fallback[] = "pondrel";
    return argc > 0 && argv[0] != nullptr ? argv[0] : fallback;
}

} // namespace

Application::Application(int argc, char** argv)
    : QtCommandLine(ProgramName(argc, argv)), QApplication(qtArgc, qtArgv) {
    for (int i = 1; i < argc; ++i) {
        parameters_.push_back(QString::fromLocal8Bit(argv[i]).toStdString());
    }
    setFont(FormFont(11));
    SetExceptionDisplay(&ShowException);
}

// No box can be shown once the application has gone.
Application::~Application() {
    SetExceptionDisplay(nullptr);
}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowException(std::current_exception());
        // Reporting the event as handled lets the program carry on after the box has been closed.
        return true;
    }
}

namespace {

QString& StoredTitle() {
    static QString title;
    return title;
}

QString MessageOf(const std::exception_ptr& error) {
    try {
        // Rethrows the exception only to recover its message; a type other than std::exception
        // gives the empty text.
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QString();
    }
}

} // namespace

QString Application::Title() {
    // An empty stored title falls back to Qt's application name.
    return StoredTitle().isEmpty() ? QCoreApplication::applicationName() : StoredTitle();
}

void Application::SetTitle(const QString& title) {
    StoredTitle() = title;
}

void ShowException(const std::exception_ptr& error) {
    QMessageBox box(QMessageBox::Critical, Application::Title(), MessageOf(error), QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
}

} // namespace pondrel
