#pragma once

// The event loop of the window-free Qt tests. event_loop.cpp makes a QCoreApplication for the
// whole run, before the first test, beside GoogleTest's own main.

#include <functional>

namespace pondrel::testing {

// Runs the event loop until done() holds or a generous limit has passed; returns done().
bool WaitFor(const std::function<bool()>& done);

} // namespace pondrel::testing
