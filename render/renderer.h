#pragma once

// The drawing-record interpreter and everything it draws with: colour conversion, the
// primitives and the text drawing, together with the drawing state (back buffer, text cursor,
// screen size, colour mode). The main window owns one Renderer; what the interpreter needs of
// the window goes through RenderHost, so the whole of it runs, and is tested, without one.

#include "link/formats.h"
#include "link/messages.h"
#include "render/render_switches.h"
#include "render/surface.h"

#include <cstdint>
#include <span>

namespace pondrel {

struct GlyphRec;

// What the interpreter needs of the window. The main window implements it; tests record calls.
class RenderHost {
public:
    virtual ~RenderHost() = default;
    // The setup reply, 20 bytes in wire order, to go out on the link.
    virtual void SendToInstrument(const OutgoingMessage& message) = 0;
    // Called once for every packet, before its first record; the host knows "notimeout".
    virtual void RestartTimeout() = 0;
    // Interval 2000 ms, switched on; a keep-alive that runs already goes on undisturbed.
    // Called only when "notimeout" is not in force.
    virtual void StartKeepAlive() = 0;
    // Client width := Panel1's width + screenWidth, client height := StatusBar's height +
    // screenHeight. The picture keeps its 480 x 240.
    virtual void FitClientToScreen(int screenWidth, int screenHeight) = 0;
    // Called once for every packet, after its last record; the picture takes a copy.
    virtual void ShowBackBuffer(const Surface& screen) = 0;
};

class Renderer {
public:
    static constexpr int BackBufferWidth = 480;
    static constexpr int BackBufferHeight = 240;

    // The switches are copied; the host must outlive the renderer.
    Renderer(const RenderSwitches& switches, RenderHost& host);

    // Interprets one packet: converts each record to host order where it lies, draws it, and
    // then shows the back buffer once. The walk ends at the end of the payload, at a command
    // code outside 0x1000-0x1007, or at a record whose bytes would run past the end of the
    // payload (that record is neither converted nor drawn), or once the link has ended during
    // the walk (see FillBlack). Nothing outside the item's payload is read or written, whatever
    // its header's length says.
    void ProcPacket(PacketItem& item);

    // Record handlers; each takes a record already in host order.
    void CmdInit(const CmdRec& record);
    void CmdClear(const CmdRec& record);
    void CmdPixel(const CmdRec& record);
    void CmdLine(const LineRec& record);
    void CmdRect(const RectRec& record);
    // textField: the record's text field, L rounded up to a multiple of 4 bytes. The text ends
    // at its first zero byte or at the end of the field, whichever comes first.
    void CmdText(const TextRec& record, std::span<const std::uint8_t> textField);
    // A text of the second kind: no effect at all.
    void CmdText2(const TextRec& record);

    // Places the cursor (0xFFFF keeps that coordinate), then draws each character of text at
    // the cursor, advancing and wrapping it. A background of 0xFFFFFFFD is transparent.
    void DrawString(std::uint16_t x, std::uint16_t y, std::span<const std::uint8_t> text,
                    WindowColor fg, WindowColor bg, std::uint32_t sizeMode);
    // One glyph with its top-left pixel at the cursor, on a box one pixel wider and higher
    // than the glyph unless bg is 0xFFFFFFFD; then the cursor moves on and wraps at the right
    // edge of the instrument's screen. The glyph is painted row by row (Surface::PaintGlyph),
    // with the pixels that painting the box and then each pixel of each set dot would give.
    void DrawGlyph(const GlyphRec& glyph, WindowColor fg, WindowColor bg, std::uint32_t sizeMode);

    // 0x55, 0xAA, 0xFF for the levels 1, 2, 3; 0 for any other value.
    static std::uint32_t ColorLevel(int level);
    // An InstrColor as a WindowColor, by the colour mode of the last SetupRec and the switches.
    // 0xFFFFFFFD (no colour) comes back unchanged.
    WindowColor ConvColor(std::uint32_t instrColor) const;
    void PutPixel(int x, int y, WindowColor colour) { ScreenBmp.SetPixel(x, y, colour); }
    // What a link going down leaves: the whole back buffer black. The drawing state stays.
    // The setup reply's send can end the link from inside ProcPacket (a failed send runs the
    // window's disconnect handling there and then); a FillBlack during the walk also ends the
    // walk, so nothing of the ended link is drawn over the black picture.
    void FillBlack();

    // Drawing state, public as the window and the screenshot read it.
    Surface ScreenBmp{BackBufferWidth, BackBufferHeight};
    int CurX = 0;
    int CurY = 0;
    int ScreenWidth = 320;
    int ScreenHeight = 240;
    bool IsMono = false;
    bool IsColor16 = false;

private:
    // The walk over a packet: first the length of the record at the start of rest (0 when the
    // walk must end there), then the record converted to host order and drawn.
    static std::size_t MeasureRecord(std::span<const std::uint8_t> rest);
    void DispatchRecord(std::span<std::uint8_t> record);

    RenderSwitches switches_;
    RenderHost& host_;
    bool linkEnded_ = false; // FillBlack ran during the walk over the current packet
};

} // namespace pondrel
