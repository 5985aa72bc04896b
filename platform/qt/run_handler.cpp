/*
 * Keeps the exception display in a function-local static and sends exceptions to it, or to
 * standard error without one.
 */
#include "platform/qt/run_handler.h"

#include <cstdio>

namespace pondrel {

namespace {

ExceptionDisplay& Display() {
    static ExceptionDisplay display = nullptr;
    return display;
}

void WriteToStandardError(const std::exception_ptr& error) {
    try {
        // Rethrowing is how an exception_ptr's object is reached; anything not derived from
        // std::exception gets a fixed line.
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
    } catch (...) {
        std::fputs("an exception without a message\n", stderr);
    }
}

} // namespace

void SetExceptionDisplay(ExceptionDisplay display) {
    Display() = display;
}

void DisplayException(const std::exception_ptr& error) noexcept {
    if (Display() != nullptr) {
        Display()(error);
    } else {
        WriteToStandardError(error);
    }
}

} // namespace pondrel
