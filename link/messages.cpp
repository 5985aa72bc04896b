/*
 * Builds the outgoing 20-byte messages. Each one is filled into a zeroed PacketItem in host order,
 * then swapped into wire order, and its first 20 bytes are copied out.
 */
#include "link/messages.h"

#include "link/swap_setting.h"

#include <algorithm>
#include <memory>

namespace pondrel {

void SetMagic(PacketItem& item) {
    std::copy(PacketMagic.begin(), PacketMagic.end(), item.bytes.begin());
}

OutgoingMessage BuildMessage(std::uint16_t command, std::uint16_t a, std::uint16_t b,
                             std::uint32_t c) {
    const auto item = std::make_unique<PacketItem>(); // zeroed: reserved bytes stay 0
    SetMagic(*item);
    std::uint8_t* header = item->bytes.data();
    WriteHost16(header + offsetof(PacketHeader, length), CmdRecSize);

    std::uint8_t* record = header + PacketHeaderSize;
    WriteHost16(record + offsetof(CmdRec, command), command);
    WriteHost16(record + offsetof(CmdRec, a), a);
    WriteHost16(record + offsetof(CmdRec, b), b);
    WriteHost32(record + offsetof(CmdRec, c), c);

    // Without these swaps the fields would go out in host order rather than big-endian, since
    // every write above used host order.
    SwapCmdRec(std::span(item->bytes).subspan<PacketHeaderSize, CmdRecSize>());
    SwapHeader(item->header());

    OutgoingMessage message;
    // message.size() is 20, so only the header and the one CmdRec are copied.
    std::copy_n(item->bytes.begin(), message.size(), message.begin());
    return message;
}

OutgoingMessage BuildSetupReply(MonochromeSwitch monochrome, TimeoutSwitch timeout) {
    const std::uint16_t a = monochrome == MonochromeSwitch::Present ? 0xFFFF : 0;
    const std::uint32_t c = timeout == TimeoutSwitch::Disabled ? 0xFFFFFFFF : 0;
    return BuildMessage(cmdInit, a, 0, c);
}

OutgoingMessage BuildKeepAlive() {
    return BuildMessage(cmdAlive, 0, 0, 0);
}

OutgoingMessage BuildTouch(int x, int y) {
    // The cast keeps the low 16 bits: x = 70000 sends 4464, and x = -1 sends 0xFFFF.
    return BuildMessage(cmdPixel, static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y), 0);
}

} // namespace pondrel
