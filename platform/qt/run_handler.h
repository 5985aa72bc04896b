#pragma once

// The entry of the program's own event handlers. RunHandler runs one and lets no exception out,
// so that none has to travel through Qt's code: an exception that leaves the handler is shown,
// and the caller goes on.
//
// How it is shown is up to the application: the program's Application shows a message box (see
// ShowException in application.h) from its construction to its end. Without a display, in a
// program that has no windows, the exception's message goes to the standard error stream. This
// file needs nothing of Qt, so that what enters handlers through it (the timer, the TCP client)
// needs no more of Qt than it uses itself.

#include <exception>
#include <utility>

namespace pondrel {

// Shows an exception and returns when it has been seen; it must not throw.
using ExceptionDisplay = void (*)(const std::exception_ptr& error);

// The display of exceptions that leave handlers; nullptr goes back to the standard error stream.
// Set on the thread of the event loop, before or between handlers.
void SetExceptionDisplay(ExceptionDisplay display);

// Shows `error` through the display that is set.
void DisplayException(const std::exception_ptr& error) noexcept;

// Runs one event handler of the program; an exception that leaves it is shown and the caller
// goes on.
template <class Handler>
void RunHandler(Handler&& handler) noexcept {
    try {
        std::forward<Handler>(handler)();
    } catch (...) {
        DisplayException(std::current_exception());
    }
}

} // namespace pondrel
