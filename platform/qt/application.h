#pragma once

// The application object and the display of exceptions that leave the program's event handlers.
// An exception that an event handler lets out is shown in a message box with its message, and
// the program goes on; an exception of another kind than std::exception shows an empty message.
// Our own handlers are entered through RunHandler (run_handler.h), whose display the application
// is while it exists; the override of notify catches whatever reaches Qt all the same.

#include "platform/qt/run_handler.h"

#include <exception>
#include <string>
#include <vector>

#include <QApplication>

namespace pondrel {

namespace detail {

// The command line that Qt is given: the program's name alone. It lives as long as the
// application object, as Qt requires of its arguments.
struct QtCommandLine {
    explicit QtCommandLine(char* programName) : qtArgv{programName, nullptr} {}
    int qtArgc = 1;
    char* qtArgv[2];
};

} // namespace detail

class Application : private detail::QtCommandLine, public QApplication {
public:
    // argc and argv are the program's whole command line. Qt sees only the program's name: it
    // would act on options of its own among the parameters (-qwindowtitle renames the main
    // window, -reverse mirrors its layout, -stylesheet loads a file), and the parameters are the
    // program's switches alone. Qt still takes the platform and the display from the environment
    // (QT_QPA_PLATFORM, DISPLAY).
    //
    // Every window gets the forms' font, so message boxes and the save dialog match the forms.
    Application(int argc, char** argv);
    ~Application() override;

    // The parameters without the program's own path, in their order, as UTF-8.
    const std::vector<std::string>& ProgramParameters() const { return parameters_; }

    bool notify(QObject* receiver, QEvent* event) override;

    // The program's name as message boxes show it in their caption. Qt's own display name is
    // left unset: Qt would append it to the caption of every window.
    static QString Title();
    static void SetTitle(const QString& title);

private:
    std::vector<std::string> parameters_;
};

// Shows the message of the exception in a message box (the application's title as its caption,
// an error icon, one OK button) and returns when the user has closed it. The event loop runs
// meanwhile.
void ShowException(const std::exception_ptr& error);

} // namespace pondrel
