#pragma once

// Helpers of the renderer's tests: records in wire order and packet items (through the link's
// record writer), a host that records what the interpreter asked of it, and pictures of small
// rasters as text.

#include "link/record_writer.h"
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

// A payload of records in wire order, built up call by call; bytes holds what has been written.
class Payload {
public:
    Payload& Cmd(std::uint16_t cmd, std::uint16_t a, std::uint16_t b, std::uint32_t c) {
        return Take(writer_.Cmd(cmd, a, b, c));
    }
    Payload& Pixel(std::uint16_t x, std::uint16_t y, std::uint32_t colour) {
        return Take(writer_.Pixel(x, y, colour));
    }
    Payload& Line(std::uint16_t x1, std::uint16_t y1, std::uint16_t x2, std::uint16_t y2,
                  std::uint32_t colour) {
        return Take(writer_.Line(x1, y1, x2, y2, colour));
    }
    Payload& Rect(std::uint16_t x1, std::uint16_t y1, std::uint16_t x2, std::uint16_t y2,
                  std::uint32_t frame, std::uint32_t fill) {
        return Take(writer_.Rect(x1, y1, x2, y2, frame, fill));
    }
    // A TextRec whose L is the size of text unless given; the field is padded with zeros to
    // a multiple of 4 bytes of the real text.
    Payload& Text(std::uint16_t x, std::uint16_t y, std::uint32_t fg, std::uint32_t bg,
                  std::uint32_t sizeMode, const Bytes& text,
                  std::optional<std::uint16_t> length = std::nullopt, std::uint16_t cmd = cmdText) {
        return Take(writer_.TextRecord(cmd,
                                       length.value_or(static_cast<std::uint16_t>(text.size())), x,
                                       y, fg, bg, sizeMode, text));
    }
    Payload& Raw(const Bytes& raw) { return Take(writer_.Raw(raw)); }

    Bytes bytes;

private:
    Payload& Take(const RecordWriter& writer) {
        bytes = writer.Bytes();
        return *this;
    }

    RecordWriter writer_;
};

// A queued item as the framing leaves it: length in host order, records in wire order. The
// header may announce another length than the payload has (the item holds up to 1200 bytes).
inline PacketItem MakeItem(const Bytes& payload, std::optional<std::uint16_t> length = {}) {
    return QueuedItem(payload, length);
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
