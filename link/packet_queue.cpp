#include "link/packet_queue.h"

#include "link/swap_setting.h"

#include <algorithm>
#include <cstring>

namespace pondrel {

void PacketQueue::ClientSocketRead(ReceiveSource& socket) {
    // First the whole packets that a full queue left in the buffer.
    CutPackets();
    HeldSocket = nullptr;
    // Each pass either reads at least one byte or stops, and after cutting with room in the
    // queue fewer than one item's worth of bytes stay buffered, so there is always room for the
    // next read.
    for (;;) {
        if (QueueFull()) {
            HeldSocket = &socket;
            break;
        }
        const int offered = socket.ReceiveLength();
        const int room = static_cast<int>(RecvBufSize) - RecvLen;
        const int wanted = std::min(offered, room);
        if (wanted <= 0) {
            break;
        }
        const int got = socket.ReceiveBuf(RecvBuf.data() + RecvLen, wanted);
        if (got <= 0) {
            break;
        }
        RecvLen += std::min(got, wanted);
        CutPackets();
    }
}

void PacketQueue::CutPackets() {
    while (RecvLen >= static_cast<int>(PacketHeaderSize) && !QueueFull()) {
        const auto header = std::span(RecvBuf).first<PacketHeaderSize>();
        if (!CheckHeader(header)) {
            RecvLen = 0;
            return;
        }
        const std::size_t payloadLength =
            ReadHost16(header.data() + offsetof(PacketHeader, length));
        if (payloadLength > PacketItem::PayloadCapacity) {
            // No item can hold this packet and there is no way to find the next header in the
            // stream, so it goes like a bad magic: the buffer is dropped and reading starts afresh.
            RecvLen = 0;
            return;
        }
        const int total = static_cast<int>(payloadLength + PacketHeaderSize);
        if (RecvLen < total) {
            CheckHeader(header); // back to wire order until the rest arrives
            return;
        }
        auto item = std::make_unique<PacketItem>();
        std::copy_n(RecvBuf.begin(), total, item->bytes.begin());
        PacketList.push_back(std::move(item));

        RecvLen -= total;
        if (RecvLen > 0) {
            std::memmove(RecvBuf.data(), RecvBuf.data() + total, static_cast<std::size_t>(RecvLen));
        }
    }
}

void PacketQueue::Drain(const std::function<void(bool enabled)>& switchTimer,
                        const std::function<void(PacketItem&)>& procPacket) {
    // The timer comes back on however the loop ends: an exception that leaves an interpreter is
    // shown and the program goes on, and it must go on drawing.
    struct TimerBackOn {
        const std::function<void(bool)>& switchTimer;
        ~TimerBackOn() { switchTimer(true); }
    } backOn{switchTimer};
    while (!PacketList.empty()) {
        std::unique_ptr<PacketItem> item = std::move(PacketList.front());
        PacketList.pop_front();
        switchTimer(false);
        procPacket(*item);
    }
    if (HeldSocket != nullptr) {
        ClientSocketRead(*HeldSocket);
    }
}

void PacketQueue::DiscardPackets() {
    PacketList.clear();
    RecvLen = 0;
    HeldSocket = nullptr;
}

} // namespace pondrel
