#pragma once

// The program's own messages, byte for byte as the window sends them, as the text that a test
// compares with what an instrument heard.

#include "link/messages.h"

#include <string>

namespace pondrel::testing {

inline std::string Wire(const OutgoingMessage& message) {
    return std::string(message.begin(), message.end());
}

} // namespace pondrel::testing
