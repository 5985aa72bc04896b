#pragma once

// The receive side of the link: bytes from the socket are collected in a fixed buffer, every
// complete packet is copied into a PacketItem of its own and queued, and the drain hands the
// queued items in order to the interpreter. Everything runs on the one user-interface thread.

#include "link/formats.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

namespace pondrel {

// What the framing needs of the TCP client: the number of bytes readable now, and a read of up
// to count bytes that returns the number read, or -1 when nothing could be read.
class ReceiveSource {
public:
    virtual ~ReceiveSource() = default;
    virtual int ReceiveLength() = 0;
    virtual int ReceiveBuf(std::uint8_t* buffer, int count) = 0;
};

class PacketQueue {
public:
    static constexpr std::size_t RecvBufSize = 3600;
    // The most packets queued at once. An instrument that sends faster than the window draws
    // is held back by TCP's flow control once the queue is full. The limit is the window's
    // longest stall: one drain draws every queued packet, and the costliest packets (full
    // packets of double-size text on an opaque ground) cost the window about a tenth of a
    // millisecond each, drawn and shown, so a full queue keeps it from answering for some
    // 20 to 28 ms on an idle machine; we allow it 30, which 256 packets already overran. A
    // larger queue would let a fast sender send more (each drain is followed by the timer's
    // 50 ms), at that cost (tools/link-bench gives both figures).
    static constexpr std::size_t QueueLimit = 224;

    // The read event: reads what the socket offers, as far as the buffer has room, and cuts
    // every complete packet into the queue. It goes on reading while the socket still has
    // bytes, so nothing waits for a notification that will not come again, unless the queue
    // is full: then it leaves the rest in the socket (and whole packets in the buffer), and
    // ReadHeldBack() says so until the next drain, which runs the read event once more on the
    // same socket, since the socket does not announce those bytes again. That socket must
    // outlive the queue, or the next DiscardPackets.
    void ClientSocketRead(ReceiveSource& socket);
    bool ReadHeldBack() const { return HeldSocket != nullptr; }

    // The drain: while packets are queued, switches the drain timer off, interprets the oldest
    // and frees it; switches the timer on at the end. The item leaves the queue before it is
    // interpreted, so an interpreter that ends the link (and so discards the queue) is safe.
    // After a read event held back by a full queue it reads again once the queue is empty; the
    // packets read then are drawn at the next tick.
    void Drain(const std::function<void(bool enabled)>& switchTimer,
               const std::function<void(PacketItem&)>& procPacket);

    // Frees every queued item and forgets any partial packet: what a link going down leaves.
    void DiscardPackets();

    std::size_t QueuedCount() const { return PacketList.size(); }
    int BufferedLength() const { return RecvLen; }
    const std::uint8_t* BufferedBytes() const { return RecvBuf.data(); }

private:
    // Cuts as many whole packets as the buffer holds and the queue takes; empties the buffer on
    // a bad header.
    void CutPackets();
    bool QueueFull() const { return PacketList.size() >= QueueLimit; }

    std::array<std::uint8_t, RecvBufSize> RecvBuf{};
    int RecvLen = 0;
    // The queued packets, oldest first.
    std::deque<std::unique_ptr<PacketItem>> PacketList;
    // The socket of a read event held back by a full queue; nullptr when none is.
    ReceiveSource* HeldSocket = nullptr;
};

} // namespace pondrel
