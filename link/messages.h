#pragma once

// The three 20-byte messages that the program sends to the instrument: the setup reply, the
// keep-alive and the touch. Each is a PacketHeader (length 12) and one CmdRec, in wire order.

#include "link/formats.h"

#include <array>
#include <cstdint>

namespace pondrel {

inline constexpr std::size_t OutgoingMessageSize = PacketHeaderSize + CmdRecSize;
using OutgoingMessage = std::array<std::uint8_t, OutgoingMessageSize>;

// Writes "LCDS" into the first four bytes of an outgoing item.
void SetMagic(PacketItem& item);

// Builds one message in a PacketItem of its own and returns the bytes to send.
OutgoingMessage BuildMessage(std::uint16_t command, std::uint16_t a, std::uint16_t b,
                             std::uint32_t c);

enum class MonochromeSwitch { Absent, Present };
enum class TimeoutSwitch { Enabled, Disabled };

// a = 0xFFFF when "bw" or "wb" is in force, c = 0xFFFFFFFF when "notimeout" is.
OutgoingMessage BuildSetupReply(MonochromeSwitch monochrome, TimeoutSwitch timeout);
OutgoingMessage BuildKeepAlive();
// The pointer position is taken as the low 16 bits of the picture's client coordinates.
OutgoingMessage BuildTouch(int x, int y);

} // namespace pondrel
