#pragma once

// Helpers of the renderer's tests: records in wire order, packet items, a host that records
// what the interpreter asked of it, and pictures of small rasters as text.

#include "link/swap_setting.h"
#include "render/renderer.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pondrel::testing {

using Bytes = std::vector<std::uint8_t>;

// A payload of records in wire order (big-endian fields, reserved bytes zero).
class Payload {
public:
    Payload& Cmd(std::uint16_t cmd, std::uint16_t a, std::uint16_t b, std::uint32_t c) {
        Put16(cmd).Put16(a).Put16(b).Put16(0).Put32(c);
        return *this;
    }
    Payload& Pixel(std::uint16_t x, std::uint16_t y, std::uint32_t colour) {
        return Cmd(cmdPixel, x, y, colour);
    }
    Payload& Line(std::uint16_t x1, std::uint16_t y1, std::uint16_t x2, std::uint16_t y2,
                  std::uint32_t colour) {
        Put16(cmdLine).Put16(x1).Put16(y1).Put16(x2).Put16(y2).Put16(0).Put32(colour);
        return *this;
    }
    Payload& Rect(std::uint16_t x1, std::uint16_t y1, std::uint16_t x2, std::uint16_t y2,
                  std::uint32_t frame, std::uint32_t fill) {
        Put16(cmdRect).Put16(x1).Put16(y1).Put16(x2).Put16(y2).Put16(0).Put32(frame).Put32(fill);
        return *this;
    }
    // A TextRec whose L is the size of text unless given; the field is padded with zeros to
    // a multiple of 4 bytes of the real text.
    Payload& Text(std::uint16_t x, std::uint16_t y, std::uint32_t fg, std::uint32_t bg,
                  std::uint32_t sizeMode, const Bytes& text,
                  std::optional<std::uint16_t> length = std::nullopt, std::uint16_t cmd = cmdText) {
        Put16(cmd).Put16(length.value_or(static_cast<std::uint16_t>(text.size())));
        Put16(x).Put16(y).Put32(fg).Put32(bg).Put32(sizeMode);
        bytes.insert(bytes.end(), text.begin(), text.end());
        bytes.resize(bytes.size() + (4 - text.size() % 4) % 4, 0);
        return *this;
    }
    Payload& Raw(const Bytes& raw) {
        bytes.insert(bytes.end(), raw.begin(), raw.end());
        return *this;
    }

    Bytes bytes;

private:
    Payload& Put16(std::uint16_t v) {
        bytes.push_back(static_cast<std::uint8_t>(v >> 8));
        bytes.push_back(static_cast<std::uint8_t>(v & 0xFF));
        return *this;
    }
    Payload& Put32(std::uint32_t v) {
        Put16(static_cast<std::uint16_t>(v >> 16));
        return Put16(static_cast<std::uint16_t>(v & 0xFFFF));
    }
};

// A queued item as the framing leaves it: length in host order, records in wire order. The
// header may announce another length than the payload has (the item holds up to 1200 bytes).
inline PacketItem MakeItem(const Bytes& payload, std::optional<std::uint16_t> length = {}) {
    PacketItem item;
    std::copy(PacketMagic.begin(), PacketMagic.end(), item.bytes.begin());
    WriteHost16(item.bytes.data() + offsetof(PacketHeader, length),
                length.value_or(static_cast<std::uint16_t>(payload.size())));
    std::copy_n(payload.begin(), std::min(payload.size(), PacketItem::PayloadCapacity),
                item.bytes.begin() + PacketHeaderSize);
    return item;
}

class RecordingHost : public RenderHost {
public:
    void SendToInstrument(const OutgoingMessage& message) override {
        calls.push_back("send");
        sent.push_back(message);
    }
    void RestartTimeout() override { calls.push_back("restart"); }
    void StartKeepAlive() override { calls.push_back("keepalive"); }
    void FitClientToScreen(int w, int h) override {
        calls.push_back("fit " + std::to_string(w) + "x" + std::to_string(h));
    }
    void ShowBackBuffer(const Surface& screen) override {
        calls.push_back("show");
        EXPECT_EQ(screen.Width(), 480);
        EXPECT_EQ(screen.Height(), 240);
    }

    std::vector<std::string> calls;
    std::vector<OutgoingMessage> sent;
};

// The top-left corner of a surface as text, one character a pixel: '.' for black, else the
// character that legend gives the colour, '?' for a colour not in it.
inline std::vector<std::string> Picture(const Surface& s, int width, int height,
                                        const std::map<WindowColor, char>& legend) {
    std::vector<std::string> rows;
    for (int y = 0; y < height; ++y) {
        std::string row;
        for (int x = 0; x < width; ++x) {
            const WindowColor c = s.Pixel(x, y);
            const auto it = legend.find(c);
            row += c == 0 ? '.' : (it == legend.end() ? '?' : it->second);
        }
        rows.push_back(row);
    }
    return rows;
}

// Number of pixels of the whole surface that are not black.
inline int CountPainted(const Surface& s) {
    int n = 0;
    for (int y = 0; y < s.Height(); ++y) {
        n += static_cast<int>(
            std::count_if(s.Row(y), s.Row(y) + s.Width(), [](WindowColor c) { return c != 0; }));
    }
    return n;
}

} // namespace pondrel::testing
