#pragma once

// The application object and the display of exceptions that leave the program's event handlers.
// An exception that an event handler lets out is shown in a message box with its message, and
// the program goes on; an exception of another kind than std::exception shows an empty message.
// Our own handlers are entered through RunHandler, so that no exception has to travel through
// Qt's code; the override of notify catches whatever reaches it all the same.

#include <exception>
#include <utility>

#include <QApplication>

namespace pondrel {

class Application : public QApplication {
public:
    Application(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // The program's name as message boxes show it in their caption. Qt's own display name is
    // left unset: Qt would append it to the caption of every window.
    static QString Title();
    static void SetTitle(const QString& title);
};

// Shows the message of the exception in a message box (the application's title as its caption,
// an error icon, one OK button) and returns when the user has closed it. The event loop runs
// meanwhile.
void ShowException(const std::exception_ptr& error);

// Runs one event handler of the program; an exception that leaves it is shown and the caller
// goes on.
template <class Handler>
void RunHandler(Handler&& handler) noexcept {
    try {
        std::forward<Handler>(handler)();
    } catch (...) {
        ShowException(std::current_exception());
    }
}

} // namespace pondrel
