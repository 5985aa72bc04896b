#pragma once

#include <functional>

namespace pondrel::testing {

// Runs the event loop until done() holds or a generous limit has passed; returns done(). Qt Core
// only, so that the window-free tests of the Qt adaptors and the GUI tests share it.
bool WaitFor(const std::function<bool()>& done);

} // namespace pondrel::testing
