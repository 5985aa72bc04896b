// Arbitrary bytes through the receive buffer, the interpreter and the text drawing. The first
// byte picks the code page and the switches, the second the size of the socket reads; the rest
// is the stream from the instrument. Whatever it holds, the drawing stays inside the back
// buffer and inside each item, every reply is a well-formed setup reply, and the cursor stays
// within the range that 16-bit coordinates and screen sizes allow.
#include "cg/cg.h"
#include "fuzz/check.h"
#include "link/chunked_stream.h"
#include "link/messages.h"
#include "link/packet_queue.h"
#include "link/swap_setting.h"
#include "render/renderer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

using pondrel::fuzz::Check;

class CheckingHost : public pondrel::RenderHost {
public:
    explicit CheckingHost(const pondrel::RenderSwitches& s)
        : reply_(pondrel::BuildSetupReply(s.Monochrome() ? pondrel::MonochromeSwitch::Present
                                                         : pondrel::MonochromeSwitch::Absent,
                                          s.NoTimeout ? pondrel::TimeoutSwitch::Disabled
                                                      : pondrel::TimeoutSwitch::Enabled)),
          noTimeout_(s.NoTimeout) {}
    void SendToInstrument(const pondrel::OutgoingMessage& message) override {
        Check(message == reply_);
    }
    void RestartTimeout() override {}
    void StartKeepAlive() override { Check(!noTimeout_); }
    void FitClientToScreen(int w, int h) override {
        Check(w >= 0 && w <= 65535 && h >= 0 && h <= 65535);
    }
    void ShowBackBuffer(const pondrel::Surface& screen) override {
        Check(screen.Width() == 480 && screen.Height() == 240);
    }

private:
    pondrel::OutgoingMessage reply_;
    bool noTimeout_;
};

void CheckState(const pondrel::Renderer& r) {
    // Set positions reach 65534, screen sizes 65535, and a glyph adds at most 32.
    Check(r.CurX >= 0 && r.CurX <= 65535 + 32);
    Check(r.CurY >= 0 && r.CurY <= 65535 + 32);
    Check(r.ScreenBmp.Width() == 480 && r.ScreenBmp.Height() == 240);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    static constexpr std::uint16_t codePages[] = {932, 936, 949, 0};
    pondrel::CodePage = codePages[data[0] & 3];
    pondrel::RenderSwitches switches;
    switches.BlackOnWhite = ((data[0] >> 2) & 3) == 1;
    switches.WhiteOnBlack = ((data[0] >> 2) & 3) == 2;
    switches.NoTimeout = (data[0] & 0x10) != 0;
    const std::size_t chunk = 1 + static_cast<std::size_t>(data[1]) * 8;

    // One renderer per configuration, kept from input to input and put back into its first
    // state: a new back buffer for every input would cost more than most inputs do.
    struct Kept {
        explicit Kept(const pondrel::RenderSwitches& s) : host(s), renderer(s, host) {}
        CheckingHost host;
        pondrel::Renderer renderer;
    };
    static std::unique_ptr<Kept> kept[32];
    std::unique_ptr<Kept>& slot = kept[data[0] & 0x1F];
    if (!slot) {
        slot = std::make_unique<Kept>(switches);
    }
    pondrel::Renderer& renderer = slot->renderer;
    renderer.FillBlack();
    renderer.CurX = 0;
    renderer.CurY = 0;
    renderer.ScreenWidth = 320;
    renderer.ScreenHeight = 240;
    renderer.IsMono = false;
    renderer.IsColor16 = false;

    pondrel::PacketQueue queue;
    pondrel::ChunkedStream source(std::span(data + 2, size - 2), chunk);
    while (source.Announce()) {
        queue.ClientSocketRead(source);
        queue.Drain([](bool) {},
                    [&](pondrel::PacketItem& item) {
                        const pondrel::PacketItem before = item;
                        renderer.ProcPacket(item);
                        // The header and everything behind the payload stay as they were.
                        const std::size_t end = pondrel::PacketHeaderSize + item.payload().size();
                        Check(std::equal(item.bytes.begin(),
                                         item.bytes.begin() + pondrel::PacketHeaderSize,
                                         before.bytes.begin()));
                        Check(std::equal(item.bytes.begin() + static_cast<std::ptrdiff_t>(end),
                                         item.bytes.end(),
                                         before.bytes.begin() + static_cast<std::ptrdiff_t>(end)));
                    });
        CheckState(renderer);
    }

    // The same bytes as one item whose header announces any length, beyond the item's 1200
    // payload bytes too; the framing never makes such an item, the interpreter must not trust it.
    pondrel::PacketItem item;
    const std::size_t n = std::min(size - 2, item.bytes.size());
    std::memcpy(item.bytes.data(), data + 2, n);
    renderer.ProcPacket(item);
    CheckState(renderer);
    return 0;
}
