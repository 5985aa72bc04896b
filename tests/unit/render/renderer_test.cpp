/*
 * Tests of Renderer that feed it packet items built with Payload and MakeItem, then read back the
 * back buffer ScreenBmp, the cursor and mode fields, and the calls the RecordingHost logged.
 * Table-driven suites cover the walk over a packet, setup records, colour conversion and clearing;
 * single tests cover text records, keep-alive, primitives and FillBlack. Every processed packet is
 * expected to log "restart" first and "show" last, with any setup calls between them.
 */
#include "link/messages.h"
#include "render/renderer.h"
#include "render_test_support.h"
#include "tests/support/case_name.h"

#include <gtest/gtest.h>

namespace pondrel {
namespace {

using testing::Bytes;
using testing::CountPainted;
using testing::MakeItem;
using testing::Payload;
using testing::Picture;
using testing::RecordingHost;
using Calls = std::vector<std::string>;

// Pixel records in the tables use this colour, so WhiteShown is how a drawn record is recognised
// on the surface.
constexpr std::uint32_t White2 = 0x3F; // 2-bit white, 0xFFFFE5 on the surface
constexpr WindowColor WhiteShown = 0xFFFFE5;

// host is declared before renderer, so members initialise in that order and the renderer receives
// a host that already exists.
class RendererTest : public ::testing::Test {
protected:
    // The item is local, so tests that must inspect the converted bytes build their own item
    // instead.
    void Run(const Bytes& payload, std::optional<std::uint16_t> length = {}) {
        PacketItem item = MakeItem(payload, length);
        renderer.ProcPacket(item);
    }
    RecordingHost host;
    Renderer renderer{RenderSwitches{}, host};
};

// ---- the walk over a packet

struct WalkCase {
    const char* name;
    Bytes payload;
    std::optional<std::uint16_t> length; // the header's length when it differs from the payload
    int pixelsDrawn;                     // pixel records drawn, at (0, 0), (1, 0), ...
    std::size_t walkedBytes;             // payload bytes that the walk converts
};

// Each pixel record is 12 bytes, so n records are 12·n bytes; that is where the walkedBytes values
// of 12, 24 and 1200 come from.
Bytes Pixels(int n) {
    Payload p;
    for (int i = 0; i < n; ++i) {
        p.Pixel(static_cast<std::uint16_t>(i), 0, White2);
    }
    return p.bytes;
}

// Makes a cut record by dropping the last n bytes; n must not exceed the size.
Bytes WithoutLast(Bytes a, std::size_t n) {
    a.resize(a.size() - n);
    return a;
}

Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Rows with a bad first command word draw nothing even though valid pixels follow, so an invalid
// code ends the walk rather than being skipped. The keep-alive row walks 52 bytes: a 12-byte
// command record, a 28-byte text record holding 5 bytes, and one 12-byte pixel. In the last row, a
// header of 24 covers two pixel records, so the third is never reached.
const WalkCase WalkCases[] = {
    {"Empty", {}, {}, 0, 0},
    {"FirstCodeBelowTheRange", Concat({0x0F, 0xFF}, Pixels(2)), {}, 0, 0},
    {"FirstCodeAboveTheRange", Concat({0x10, 0x08}, Pixels(2)), {}, 0, 0},
    {"ThirdCodeInvalidKeepsTheFirstTwo",
     Concat(Pixels(2), Concat({0x10, 0x08, 0, 0}, Pixels(1))),
     {},
     2,
     24},
    {"OddLengthIgnoresTheLastByte", Concat(Pixels(1), {0x10}), {}, 1, 12},
    {"CutRecordEndsThePacket", Concat(Pixels(2), WithoutLast(Pixels(1), 2)), {}, 2, 24},
    {"LoneCommandWordEndsThePacket", Concat(Pixels(1), {0x10, 0x02}), {}, 1, 12},
    {"TextRunningPastThePayloadEndsThePacket",
     Concat(Payload().Text(0, 0, 0, InstrColorNone, 0, {0}, 40).bytes, Pixels(1)),
     {},
     0,
     0},
    {"CutTextHeadEndsThePacket", Concat(Pixels(1), Bytes{0x10, 0x05, 0, 0, 0, 0}), {}, 1, 12},
    {"KeepAliveAndText2AreSteppedOver",
     Concat(Payload()
                .Cmd(cmdAlive, 0, 0, 0)
                .Text(0, 0, 0, 0, 0, {'A', 'B', 'C', 'D', 'E'}, {}, cmdText2)
                .bytes,
            Pixels(1)),
     {},
     1,
     52},
    // 100 pixel records are 1200 bytes, all that an item holds, whatever its header says.
    {"LengthBeyondTheItemStopsAtItsEnd", Pixels(100), 1300, 100, 1200},
    {"HeaderShorterThanThePayload", Pixels(3), 24, 2, 24},
};

class RendererWalkTest : public RendererTest, public ::testing::WithParamInterface<WalkCase> {};

// The item is copied before processing because records are rewritten in place, so only the bytes
// past the walk can be compared with the original.
TEST_P(RendererWalkTest, DrawsTheRecordsBeforeTheEndAndShowsOnce) {
    const WalkCase& c = GetParam();
    PacketItem item = MakeItem(c.payload, c.length);
    const PacketItem before = item;
    renderer.ProcPacket(item);

    // Even an empty or invalid packet gives exactly one restart and one show.
    EXPECT_EQ(host.calls, (Calls{"restart", "show"}));
    EXPECT_EQ(CountPainted(renderer.ScreenBmp), c.pixelsDrawn);
    for (int i = 0; i < c.pixelsDrawn; ++i) {
        EXPECT_EQ(renderer.ScreenBmp.Pixel(i, 0), WhiteShown);
    }
    // Whatever lies behind the end of the walk, a cut record included, stays as it came.
    const auto walkedEnd = static_cast<std::ptrdiff_t>(PacketHeaderSize + c.walkedBytes);
    // The offset counts the header too; for ThirdCodeInvalidKeepsTheFirstTwo it is
    // PacketHeaderSize + 24, just past the two drawn pixels.
    EXPECT_TRUE(std::equal(item.bytes.begin() + walkedEnd, item.bytes.end(),
                           before.bytes.begin() + walkedEnd));
}

INSTANTIATE_TEST_SUITE_P(Rows, RendererWalkTest, ::testing::ValuesIn(WalkCases),
                         testing::CaseName{});

// Five text bytes are padded to 8, which leaves 20 bytes for the head. The text sits at y 100 with
// no background, so only a correctly located pixel record can paint (0, 0).
TEST_F(RendererTest, TextWithFiveBytesIsFollowedByTheRecordTwentyEightBytesOn) {
    const Bytes text = Payload().Text(0, 100, White2, InstrColorNone, 0, {1, 1, 1, 1, 1}).bytes;
    ASSERT_EQ(text.size(), 28u);
    Run(Concat(text, Pixels(1)));
    EXPECT_EQ(renderer.ScreenBmp.Pixel(0, 0), WhiteShown);
}

// With size mode 4 and both colours set, drawn text would paint. The cursor is preset so a move to
// (50, 50) would also be noticed.
TEST_F(RendererTest, Text2DrawsNothingAndLeavesTheCursor) {
    renderer.CurX = 7;
    renderer.CurY = 9;
    Run(Payload().Text(50, 50, White2, White2, 4, {'A', 'B'}, {}, cmdText2).bytes);
    EXPECT_EQ(CountPainted(renderer.ScreenBmp), 0);
    EXPECT_EQ(renderer.CurX, 7);
    EXPECT_EQ(renderer.CurY, 9);
}

// A keep-alive leaves the cursor and the default width of 320 as they were, yet the packet still
// restarts the timeout and shows.
TEST_F(RendererTest, KeepAliveChangesNothingButCountsAsAPacket) {
    Run(Payload().Cmd(cmdAlive, 0, 0, 0).bytes);
    EXPECT_EQ(host.calls, (Calls{"restart", "show"}));
    EXPECT_EQ(CountPainted(renderer.ScreenBmp), 0);
    EXPECT_EQ(renderer.CurX, 0);
    EXPECT_EQ(renderer.CurY, 0);
    EXPECT_EQ(renderer.ScreenWidth, 320);
}

// A setup reply whose send fails ends the link from inside the send: the window's disconnect
// handling blackens the picture while the packet is still being walked. Nothing of that link may
// be drawn over the black picture; the next link's packets draw again.
TEST(RendererLinkEndTest, RecordsBehindASendThatEndsTheLinkAreNotDrawn) {
    // Calls FillBlack from inside the send, as the window's disconnect handling does.
    struct EndingHost : RecordingHost {
        Renderer* renderer = nullptr;
        void SendToInstrument(const OutgoingMessage& message) override {
            RecordingHost::SendToInstrument(message);
            renderer->FillBlack();
        }
    } host;
    Renderer renderer(RenderSwitches{}, host);
    host.renderer = &renderer;

    // The pixel at (0, 0) is drawn and then blackened by the first setup's send. The pixel at (1,
    // 0) and the second setup are never processed: only one send and one fit appear, and the width
    // stays 400.
    PacketItem item = MakeItem(Payload()
                                   .Pixel(0, 0, White2)
                                   .Cmd(cmdInit, 400, 200, 1)
                                   .Pixel(1, 0, White2)
                                   .Cmd(cmdInit, 480, 272, 1)
                                   .Pixel(2, 0, White2)
                                   .bytes);
    renderer.ProcPacket(item);
    EXPECT_EQ(CountPainted(renderer.ScreenBmp), 0);
    EXPECT_EQ(host.calls, (Calls{"restart", "keepalive", "send", "fit 400x200", "show"}));
    EXPECT_EQ(renderer.ScreenWidth, 400); // the drawing state stays as the link left it

    // The stop lasts only for the rest of that packet; a new item draws again.
    PacketItem next = MakeItem(Pixels(1));
    renderer.ProcPacket(next);
    EXPECT_EQ(renderer.ScreenBmp.Pixel(0, 0), WhiteShown);
}

// After processing, the words are read in host order: the command, the value 4 at offset 8, and
// the 32-bit colour at offset 12.
TEST_F(RendererTest, RecordsAreConvertedInPlace) {
    PacketItem item = MakeItem(Payload().Line(1, 2, 3, 4, 0x05060708).bytes);
    renderer.ProcPacket(item);
    const std::uint8_t* r = item.bytes.data() + PacketHeaderSize;
    EXPECT_EQ(ReadHost16(r), cmdLine);
    EXPECT_EQ(ReadHost16(r + 8), 4);
    EXPECT_EQ(ReadHost32(r + 12), 0x05060708u);
}

// ---- setup records

struct SetupCase {
    const char* name;
    RenderSwitches switches;
    OutgoingMessage reply;
    // Whether a "keepalive" call is expected before each send.
    bool keepAlive;
};

// Builds switches from the three flags; the other fields keep their defaults.
RenderSwitches With(bool bw, bool wb, bool noTimeout) {
    RenderSwitches s;
    s.BlackOnWhite = bw;
    s.WhiteOnBlack = wb;
    s.NoTimeout = noTimeout;
    return s;
}

// Either monochrome switch gives MonochromeSwitch::Present. NoTimeout gives
// TimeoutSwitch::Disabled and drops the keep-alive before each reply.
const SetupCase SetupCases[] = {
    {"NoSwitches", With(false, false, false),
     BuildSetupReply(MonochromeSwitch::Absent, TimeoutSwitch::Enabled), true},
    {"BlackOnWhite", With(true, false, false),
     BuildSetupReply(MonochromeSwitch::Present, TimeoutSwitch::Enabled), true},
    {"WhiteOnBlack", With(false, true, false),
     BuildSetupReply(MonochromeSwitch::Present, TimeoutSwitch::Enabled), true},
    {"NoTimeout", With(false, false, true),
     BuildSetupReply(MonochromeSwitch::Absent, TimeoutSwitch::Disabled), false},
    {"WhiteOnBlackAndNoTimeout", With(false, true, true),
     BuildSetupReply(MonochromeSwitch::Present, TimeoutSwitch::Disabled), false},
};

class RendererSetupTest : public ::testing::TestWithParam<SetupCase> {};

// Two setup records in one packet are each answered with the same reply and each fit the client to
// their own size. The cursor moves from (40, 50) to (0, 15).
TEST_P(RendererSetupTest, EverySetupIsAnsweredAndSizesTheWindow) {
    const SetupCase& c = GetParam();
    RecordingHost host;
    Renderer renderer(c.switches, host);
    renderer.CurX = 40;
    renderer.CurY = 50;
    PacketItem item = MakeItem(Payload().Cmd(cmdInit, 480, 272, 5).Cmd(cmdInit, 320, 240, 0).bytes);
    renderer.ProcPacket(item);

    Calls expected = {"restart"};
    for (const char* fit : {"fit 480x272", "fit 320x240"}) {
        if (c.keepAlive) {
            expected.push_back("keepalive");
        }
        expected.insert(expected.end(), {"send", fit});
    }
    expected.push_back("show");
    EXPECT_EQ(host.calls, expected);
    ASSERT_EQ(host.sent.size(), 2u);
    EXPECT_EQ(host.sent[0], c.reply);
    EXPECT_EQ(host.sent[1], c.reply);
    EXPECT_EQ(renderer.CurX, 0);
    EXPECT_EQ(renderer.CurY, 15);
}

INSTANTIATE_TEST_SUITE_P(Rows, RendererSetupTest, ::testing::ValuesIn(SetupCases),
                         testing::CaseName{});

struct ModeCase {
    const char* name;
    std::uint16_t width, height;
    std::uint32_t capability;
    bool isMono, isColor16;
};

// In these rows IsMono is true exactly where capability is 0, and IsColor16 exactly where the
// width is 480.
const ModeCase ModeCases[] = {
    {"WideColour", 480, 272, 5, false, true},
    {"WideMonochrome", 480, 240, 0, true, true},
    {"NarrowColour", 320, 240, 0x80000000, false, false},
    {"NarrowMonochrome", 320, 240, 0, true, false},
    {"Largest", 65535, 65535, 1, false, false},
};

class RendererModeTest : public RendererTest, public ::testing::WithParamInterface<ModeCase> {};

// The back buffer stays 480×240 whatever size is announced, and the seeded pixel survives, so a
// setup does not clear it.
TEST_P(RendererModeTest, SetupSetsScreenAndColourModeButNotTheBackBuffer) {
    const ModeCase& c = GetParam();
    renderer.ScreenBmp.SetPixel(3, 3, 0x123456);
    Run(Payload().Cmd(cmdInit, c.width, c.height, c.capability).bytes);
    EXPECT_EQ(renderer.ScreenWidth, c.width);
    EXPECT_EQ(renderer.ScreenHeight, c.height);
    EXPECT_EQ(renderer.IsMono, c.isMono);
    EXPECT_EQ(renderer.IsColor16, c.isColor16);
    EXPECT_EQ(renderer.ScreenBmp.Width(), 480);
    EXPECT_EQ(renderer.ScreenBmp.Height(), 240);
    EXPECT_EQ(renderer.ScreenBmp.Pixel(3, 3), 0x123456u);
}

INSTANTIATE_TEST_SUITE_P(Rows, RendererModeTest, ::testing::ValuesIn(ModeCases),
                         testing::CaseName{});

// ---- colours

TEST(RendererColourTest, ColorLevel) {
    // Levels 0 to 3 map to evenly spaced bytes; anything outside that range, negative included,
    // gives 0.
    EXPECT_EQ(Renderer::ColorLevel(0), 0u);
    EXPECT_EQ(Renderer::ColorLevel(1), 0x55u);
    EXPECT_EQ(Renderer::ColorLevel(2), 0xAAu);
    EXPECT_EQ(Renderer::ColorLevel(3), 0xFFu);
    EXPECT_EQ(Renderer::ColorLevel(4), 0u);
    EXPECT_EQ(Renderer::ColorLevel(-1), 0u);
}

// Each value sets the pair IsMono and IsColor16 directly, without a setup record.
enum class Screen { Colour2, Colour16, Mono2, Mono16 };

struct ColourCase {
    const char* name;
    Screen screen;
    RenderSwitches switches;
    std::uint32_t in;
    WindowColor out;
};

// Shorthand for the black-on-white and white-on-black switch sets.
const RenderSwitches Bw = With(true, false, false);
const RenderSwitches Wb = With(false, true, false);

// On the surface red lands in the low byte and blue in the high byte, and red uses its own scale.
// For example, 0x15 has level 1 in each 2-bit channel and becomes blue 0x55, green 0x55, red 0x4C.
// The 16-bit rows use red bits 15–11, green bits 10–6 and blue bits 4–0, with bit 5 unused. With
// bw, 0 is white and anything else black; wb is the reverse. Both switches are ignored on colour
// screens, and a monochrome screen without switches reads colours as a colour screen does.
const ColourCase ColourCases[] = {
    {"TwoBitWhite", Screen::Colour2, {}, 0x3F, 0xFFFFE5},
    {"TwoBitRed", Screen::Colour2, {}, 0x30, 0x0000E5},
    {"TwoBitGreen", Screen::Colour2, {}, 0x0C, 0x00FF00},
    {"TwoBitBlue", Screen::Colour2, {}, 0x03, 0xFF0000},
    {"TwoBitLevelOne", Screen::Colour2, {}, 0x15, 0x55554C},
    {"TwoBitRedLevelTwo", Screen::Colour2, {}, 0x20, 0x000099},
    {"TwoBitHighBitsUnused", Screen::Colour2, {}, 0xFFFFFFC0, 0x000000},
    {"TwoBitBit6Unused", Screen::Colour2, {}, 0x40, 0x000000},
    {"SixteenBitWhite", Screen::Colour16, {}, 0xFFFF, 0xFFFFFF},
    {"SixteenBitRed", Screen::Colour16, {}, 0xF800, 0x0000FF},
    {"SixteenBitGreen", Screen::Colour16, {}, 0x07C0, 0x00FF00},
    {"SixteenBitBlue", Screen::Colour16, {}, 0x001F, 0xFF0000},
    {"SixteenBitBit5Unused", Screen::Colour16, {}, 0x0020, 0x000000},
    {"SixteenBitGrey", Screen::Colour16, {}, 0x8410, 0x838383},
    {"SixteenBitLevels", Screen::Colour16, {}, (30u << 11) | (1u << 6) | 16u, 0x8308F6},
    {"SixteenBitHighBitsUnused", Screen::Colour16, {}, 0xFFFF0000, 0x000000},
    {"NoneOnColour", Screen::Colour2, {}, InstrColorNone, InstrColorNone},
    {"NoneOnSixteenBit", Screen::Colour16, {}, InstrColorNone, InstrColorNone},
    {"NoneWithBw", Screen::Mono2, Bw, InstrColorNone, InstrColorNone},
    {"NoneWithWb", Screen::Mono16, Wb, InstrColorNone, InstrColorNone},
    {"BwZeroIsWhite", Screen::Mono2, Bw, 0, 0xFFFFFF},
    {"BwOneIsBlack", Screen::Mono2, Bw, 1, 0x000000},
    {"BwBit6IsBlack", Screen::Mono16, Bw, 0x40, 0x000000},
    {"BwTopBitIsBlack", Screen::Mono2, Bw, 0x80000000, 0x000000},
    {"WbZeroIsBlack", Screen::Mono2, Wb, 0, 0x000000},
    {"WbOtherIsWhite", Screen::Mono16, Wb, 0x40, 0xFFFFFF},
    {"MonoWithoutSwitchesReadsTwoBit", Screen::Mono2, {}, 0x3F, 0xFFFFE5},
    {"MonoWithoutSwitchesReadsSixteenBit", Screen::Mono16, {}, 0xF800, 0x0000FF},
    {"BwOnColourScreenIsIgnored", Screen::Colour2, Bw, 0, 0x000000},
    {"WbOnSixteenBitColourIsIgnored", Screen::Colour16, Wb, 0x001F, 0xFF0000},
};

class RendererConvColorTest : public ::testing::TestWithParam<ColourCase> {};

TEST_P(RendererConvColorTest, Converts) {
    const ColourCase& c = GetParam();
    RecordingHost host;
    Renderer renderer(c.switches, host);
    renderer.IsMono = c.screen == Screen::Mono2 || c.screen == Screen::Mono16;
    renderer.IsColor16 = c.screen == Screen::Colour16 || c.screen == Screen::Mono16;
    EXPECT_EQ(renderer.ConvColor(c.in), c.out);
}

INSTANTIATE_TEST_SUITE_P(Rows, RendererConvColorTest, ::testing::ValuesIn(ColourCases),
                         testing::CaseName{});

// ---- clear

struct ClearCase {
    const char* name;
    Screen screen;
    RenderSwitches switches;
    std::uint32_t colour;
    WindowColor shown;
};

// Without switches, a monochrome clear whose colour converts to black fills 0xFF0000. The
// no-colour value fills black instead, and with wb black stays black.
const ClearCase ClearCases[] = {
    {"ColourZeroIsBlack", Screen::Colour2, {}, 0, 0x000000},
    {"ColourWhite", Screen::Colour2, {}, 0x3F, 0xFFFFE5},
    {"MonoZeroIsBlue", Screen::Mono2, {}, 0, 0xFF0000},
    {"MonoAnythingBlackIsBlue", Screen::Mono2, {}, 0x40, 0xFF0000},
    {"MonoSixteenBitBlackIsBlue", Screen::Mono16, {}, 0x0020, 0xFF0000},
    {"MonoWhiteStaysWhite", Screen::Mono16, {}, 0xFFFF, 0xFFFFFF},
    {"BwZeroIsWhite", Screen::Mono2, Bw, 0, 0xFFFFFF},
    {"WbZeroStaysBlack", Screen::Mono2, Wb, 0, 0x000000},
    {"NoneIsBlackNotBlue", Screen::Mono2, {}, InstrColorNone, 0x000000},
};

class RendererClearTest : public ::testing::TestWithParam<ClearCase> {};

// A far-corner pixel and a cursor away from home show that the whole buffer is filled and the
// cursor reset to (0, 15).
TEST_P(RendererClearTest, FillsTheWholeBackBufferAndHomesTheCursor) {
    const ClearCase& c = GetParam();
    RecordingHost host;
    Renderer renderer(c.switches, host);
    renderer.IsMono = c.screen == Screen::Mono2 || c.screen == Screen::Mono16;
    renderer.IsColor16 = c.screen == Screen::Colour16 || c.screen == Screen::Mono16;
    renderer.ScreenBmp.SetPixel(479, 239, 0x123456);
    renderer.CurX = 100;
    renderer.CurY = 100;
    PacketItem item = MakeItem(Payload().Cmd(cmdClear, 1, 2, c.colour).bytes);
    renderer.ProcPacket(item);
    for (int y = 0; y < 240; ++y) {
        for (int x = 0; x < 480; ++x) {
            ASSERT_EQ(renderer.ScreenBmp.Pixel(x, y), c.shown) << x << "," << y;
        }
    }
    EXPECT_EQ(renderer.CurX, 0);
    EXPECT_EQ(renderer.CurY, 15);
}

INSTANTIATE_TEST_SUITE_P(Rows, RendererClearTest, ::testing::ValuesIn(ClearCases),
                         testing::CaseName{});

// ---- pixels, lines, rectangles

const std::map<WindowColor, char> Legend = {{0xFFFFE5, 'W'}, {0x0000E5, 'R'}, {0x00FF00, 'G'}};

// Unlike clearing, black primitives on a monochrome screen stay black. Row 1 reads "..W" because
// the line from x 0 to 2 leaves its end point out.
TEST_F(RendererTest, MonochromeBlackPrimitivesPaintBlackNotBlue) {
    renderer.IsMono = true;
    renderer.ScreenBmp.SetBrushColor(0xFFFFFF);
    renderer.ScreenBmp.FillRect(0, 0, 480, 240);
    Run(Payload().Pixel(0, 0, 0).Line(0, 1, 2, 1, 0).Rect(0, 2, 1, 3, 0, 0).bytes);
    EXPECT_EQ(Picture(renderer.ScreenBmp, 3, 4, {{0xFFFFFF, 'W'}}),
              (std::vector<std::string>{".WW", "..W", "..W", "..W"}));
}

// Only (479, 239) lies inside the 480×240 buffer; every other pixel is dropped without painting.
TEST_F(RendererTest, PixelsOnTheEdgeAndBeyond) {
    Run(Payload()
            .Pixel(479, 239, White2)
            .Pixel(480, 0, White2)
            .Pixel(0, 240, White2)
            .Pixel(65535, 65535, White2)
            .bytes);
    EXPECT_EQ(CountPainted(renderer.ScreenBmp), 1);
    EXPECT_EQ(renderer.ScreenBmp.Pixel(479, 239), WhiteShown);
}

TEST_F(RendererTest, PixelInNoColourPaintsBlack) {
    renderer.ScreenBmp.SetPixel(5, 5, 0xFFFFFF);
    Run(Payload().Pixel(5, 5, InstrColorNone).bytes);
    EXPECT_EQ(renderer.ScreenBmp.Pixel(5, 5), 0u);
}

// The line from 0 to 3 paints x 0–2, the zero-length line at (5, 5) paints nothing, and the
// vertical line paints rows 2 and 3 only.
TEST_F(RendererTest, LinesLeaveTheEndPointOut) {
    Run(Payload().Line(0, 0, 3, 0, White2).Line(5, 5, 5, 5, White2).Line(0, 2, 0, 4, 0x30).bytes);
    EXPECT_EQ(
        Picture(renderer.ScreenBmp, 6, 6, Legend),
        (std::vector<std::string>{"WWW...", "......", "R.....", "R.....", "......", "......"}));
}

// The diagonal paints all 240 visible rows. The red line paints x 1–479 at y 100, and one of those
// pixels, (100, 100), is also on the diagonal, which gives 240 + 479 − 1.
TEST_F(RendererTest, LineAcrossTheWholeCoordinateRange) {
    Run(Payload().Line(0, 0, 65535, 65535, White2).Line(65535, 100, 0, 100, 0x30).bytes);
    for (int i = 0; i < 240; ++i) {
        EXPECT_EQ(renderer.ScreenBmp.Pixel(i, i), i == 100 ? 0x0000E5u : WhiteShown) << i;
    }
    EXPECT_EQ(CountPainted(renderer.ScreenBmp), 240 + 479 - 1); // (0, 100) is the end point
}

// The frame covers both corners and the border between them; the fill reaches only the inside.
// With no fill colour the inside stays black.
TEST_F(RendererTest, RectangleFillsInsideThenFramesBothCorners) {
    Run(Payload().Rect(1, 1, 3, 3, White2, 0x30).Rect(5, 1, 7, 3, 0x0C, InstrColorNone).bytes);
    EXPECT_EQ(Picture(renderer.ScreenBmp, 9, 5, Legend),
              (std::vector<std::string>{".........", ".WWW.GGG.", ".WRW.G.G.", ".WWW.GGG.",
                                        "........."}));
}

// Eight frame pixels plus the seeded inside pixel make the count of 9.
TEST_F(RendererTest, UnfilledRectangleKeepsTheInside) {
    renderer.ScreenBmp.SetPixel(11, 21, 0x123456);
    Run(Payload().Rect(10, 20, 12, 22, White2, InstrColorNone).bytes);
    EXPECT_EQ(renderer.ScreenBmp.Pixel(11, 21), 0x123456u);
    EXPECT_EQ(CountPainted(renderer.ScreenBmp), 9);
}

// In a one-column or one-row rectangle the frame covers every pixel, so no fill is visible. The
// far rectangle is clipped: its right and bottom frame fall outside the buffer, so the fill shows
// there.
TEST_F(RendererTest, RectanglesOfOneColumnOneRowAndTheFarCorner) {
    Run(Payload()
            .Rect(1, 0, 1, 3, White2, 0x30)
            .Rect(3, 1, 5, 1, 0x0C, 0x30)
            .Rect(470, 230, 65535, 65535, White2, 0x30)
            .bytes);
    EXPECT_EQ(Picture(renderer.ScreenBmp, 6, 5, Legend),
              (std::vector<std::string>{".W....", ".W.GGG", ".W....", ".W....", "......"}));
    // The far corner: frame on the top row and the left column, the rest filled.
    EXPECT_EQ(renderer.ScreenBmp.Pixel(470, 239), WhiteShown);
    EXPECT_EQ(renderer.ScreenBmp.Pixel(479, 230), WhiteShown);
    EXPECT_EQ(renderer.ScreenBmp.Pixel(479, 239), 0x0000E5u);
    EXPECT_EQ(renderer.ScreenBmp.Pixel(471, 231), 0x0000E5u);
}

// The clear with 0xFFFF on the 16-bit screen paints the buffer first, so the count of zero shows
// that FillBlack blackened it. The cursor and mode fields stay as the records set them.
TEST_F(RendererTest, FillBlackBlackensTheWholeBufferAndKeepsTheState) {
    Run(Payload().Cmd(cmdInit, 480, 272, 1).Cmd(cmdClear, 0, 0, 0xFFFF).bytes);
    renderer.CurX = 33;
    renderer.FillBlack();
    EXPECT_EQ(CountPainted(renderer.ScreenBmp), 0);
    EXPECT_EQ(renderer.CurX, 33);
    EXPECT_EQ(renderer.ScreenWidth, 480);
    EXPECT_TRUE(renderer.IsColor16);
}

} // namespace
} // namespace pondrel
