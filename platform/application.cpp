/*
 * Catches any exception that escapes Qt's event dispatch and shows its message in a modal error
 * box, so the program keeps running.
 */
#include "platform/application.h"

#include <QMessageBox>

namespace pondrel {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowException(std::current_exception());
        // True reports the event as handled, and dispatch goes on as if the handler had finished.
        return true;
    }
}

namespace {

QString MessageOf(const std::exception_ptr& error) {
    try {
        // Rethrowing is the only way to reach what an exception_ptr holds. Any type not derived
        // from std::exception yields an empty message.
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QString();
    }
}

} // namespace

void ShowException(const std::exception_ptr& error) {
    QMessageBox box(QMessageBox::Critical, QGuiApplication::applicationDisplayName(),
                    MessageOf(error), QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

} // namespace pondrel
