#include "render/renderer.h"

#include "cg/cg.h"
#include "link/swap_setting.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace pondrel {

namespace {

constexpr WindowColor Black = 0x000000;
constexpr WindowColor White = 0xFFFFFF;
constexpr WindowColor Blue = 0xFF0000;

struct Scale {
    DotScale x;
    DotScale y;
};

// Only the whole values 2, 3 and 4 scale; every other size mode is normal size.
Scale ScaleOf(std::uint32_t sizeMode) {
    switch (sizeMode) {
    case 2:
        return {DotScale::Single, DotScale::Double};
    case 3:
        return {DotScale::Double, DotScale::Single};
    case 4:
        return {DotScale::Double, DotScale::Double};
    default:
        return {DotScale::Single, DotScale::Single};
    }
}

// The size of the part of a record that must be present before anything of it is read: the
// whole record for the fixed layouts, the head for a TextRec.
std::size_t FixedSize(std::uint16_t cmd) {
    switch (cmd) {
    case cmdLine:
        return LineRecSize;
    case cmdRect:
        return RectRecSize;
    case cmdText:
    case cmdText2:
        return TextRecHeadSize;
    default:
        return CmdRecSize;
    }
}

template <class Record>
Record Load(const std::uint8_t* bytes) {
    Record record;
    std::memcpy(&record, bytes, sizeof record);
    return record;
}

} // namespace

Renderer::Renderer(const RenderSwitches& switches, RenderHost& host)
    : switches_(switches), host_(host) {}

// The bytes of the record at the start of `rest`, or 0 when it cannot be drawn: an unknown code
// has no length field to step over, so the rest of the packet is lost, and a record cut by the
// end of the payload goes like an invalid one (a text that runs past it is neither converted nor
// drawn).
std::size_t Renderer::MeasureRecord(std::span<const std::uint8_t> rest) {
    if (rest.size() < 2) {
        return 0;
    }
    const std::uint16_t cmd = ReadBigEndian16(rest.data());
    if (!IsValidCommand(cmd)) {
        return 0;
    }
    std::size_t size = FixedSize(cmd);
    if (size > rest.size()) {
        return 0;
    }
    if (cmd == cmdText || cmd == cmdText2) {
        size = TextRecSize(ReadBigEndian16(rest.data() + offsetof(TextRec, length)));
        if (size > rest.size()) {
            return 0;
        }
    }
    return size;
}

void Renderer::DispatchRecord(std::span<std::uint8_t> record) {
    const std::uint16_t cmd = ReadBigEndian16(record.data());
    switch (cmd) {
    case cmdInit:
    case cmdClear:
    case cmdPixel:
    case cmdAlive: {
        SwapCmdRec(record.first<CmdRecSize>());
        const auto rec = Load<CmdRec>(record.data());
        if (cmd == cmdInit) {
            CmdInit(rec);
        } else if (cmd == cmdClear) {
            CmdClear(rec);
        } else if (cmd == cmdPixel) {
            CmdPixel(rec);
        }
        // A keep-alive from the instrument only counts as a received packet.
        break;
    }
    case cmdLine:
        SwapLineRec(record.first<LineRecSize>());
        CmdLine(Load<LineRec>(record.data()));
        break;
    case cmdRect:
        SwapRectRec(record.first<RectRecSize>());
        CmdRect(Load<RectRec>(record.data()));
        break;
    default: { // cmdText, cmdText2
        SwapTextRec(record.first<TextRecHeadSize>());
        const auto head = Load<TextRec>(record.data());
        if (cmd == cmdText) {
            CmdText(head, record.subspan(TextRecHeadSize));
        } else {
            CmdText2(head);
        }
        break;
    }
    }
}

void Renderer::ProcPacket(PacketItem& item) {
    // The payload as far as the item holds it: a header may announce more than the item has.
    const std::span<std::uint8_t> payload = item.payload();
    const std::size_t end = std::min<std::size_t>(payload.size(), item.length() / 2u * 2u);

    linkEnded_ = false;
    host_.RestartTimeout();
    for (std::size_t offset = 0; offset < end && !linkEnded_;) {
        const std::size_t size = MeasureRecord(payload.subspan(offset));
        if (size == 0) {
            break;
        }
        const std::span<std::uint8_t> record = payload.subspan(offset, size);
        if (ReadBigEndian16(record.data()) == cmdInit && !switches_.NoTimeout) {
            host_.StartKeepAlive();
        }
        offset += size;
        DispatchRecord(record);
    }
    host_.ShowBackBuffer(ScreenBmp);
}

void Renderer::CmdInit(const CmdRec& record) {
    IsMono = record.c == 0;
    IsColor16 = record.a == 480;
    host_.SendToInstrument(BuildSetupReply(
        switches_.Monochrome() ? MonochromeSwitch::Present : MonochromeSwitch::Absent,
        switches_.NoTimeout ? TimeoutSwitch::Disabled : TimeoutSwitch::Enabled));
    ScreenWidth = record.a;
    ScreenHeight = record.b;
    host_.FitClientToScreen(ScreenWidth, ScreenHeight);
    CurX = 0;
    CurY = 15;
}

std::uint32_t Renderer::ColorLevel(int level) {
    switch (level) {
    case 1:
        return 0x55;
    case 2:
        return 0xAA;
    case 3:
        return 0xFF;
    default:
        return 0;
    }
}

WindowColor Renderer::ConvColor(std::uint32_t instrColor) const {
    if (instrColor == InstrColorNone) {
        return instrColor;
    }
    if (IsMono && switches_.BlackOnWhite) {
        return instrColor == 0 ? White : Black;
    }
    if (IsMono && switches_.WhiteOnBlack) {
        return instrColor == 0 ? Black : White;
    }
    if (IsColor16) {
        const std::uint32_t r = (instrColor & 0xF800u) >> 11;
        const std::uint32_t g = (instrColor & 0x07C0u) >> 6;
        const std::uint32_t b = instrColor & 0x1Fu;
        return ((b * 255 / 31) << 16) + ((g * 255 / 31) << 8) + r * 255 / 31;
    }
    const std::uint32_t r = ColorLevel(static_cast<int>((instrColor >> 4) & 3));
    const std::uint32_t g = ColorLevel(static_cast<int>((instrColor >> 2) & 3));
    const std::uint32_t b = ColorLevel(static_cast<int>(instrColor & 3));
    // Only red is scaled, to nine tenths of its level (0x00, 0x4C, 0x99, 0xE5), and on purpose:
    // the 2-bit pictures have always shown red so. Green and blue keep their full levels.
    return r * 9 / 10 + (g << 8) + (b << 16);
}

void Renderer::CmdClear(const CmdRec& record) {
    WindowColor colour = ConvColor(record.c);
    // A monochrome screen drawn in its own colours shows a black clear as blue.
    if (IsMono && colour == Black && !switches_.Monochrome()) {
        colour = Blue;
    }
    ScreenBmp.SetBrushColor(colour);
    ScreenBmp.FillRect(0, 0, ScreenBmp.Width(), ScreenBmp.Height());
    CurX = 0;
    CurY = 15;
}

void Renderer::CmdPixel(const CmdRec& record) {
    PutPixel(record.a, record.b, ConvColor(record.c));
}

void Renderer::CmdLine(const LineRec& record) {
    ScreenBmp.SetPenColor(ConvColor(record.color));
    ScreenBmp.MoveTo(record.x1, record.y1);
    ScreenBmp.LineTo(record.x2, record.y2);
}

void Renderer::CmdRect(const RectRec& record) {
    const WindowColor frame = ConvColor(record.frameColor);
    const WindowColor fill = ConvColor(record.fillColor);
    if (record.fillColor != InstrColorNone) {
        ScreenBmp.SetBrushColor(fill);
        ScreenBmp.FillRect(record.x1 + 1, record.y1 + 1, record.x2, record.y2);
    }
    ScreenBmp.SetBrushColor(frame);
    ScreenBmp.FrameRect(record.x1, record.y1, record.x2 + 1, record.y2 + 1);
}

void Renderer::CmdText(const TextRec& record, std::span<const std::uint8_t> textField) {
    DrawString(record.x, record.y, textField, ConvColor(record.foreground),
               ConvColor(record.background), record.sizeMode);
}

void Renderer::CmdText2(const TextRec& /*record*/) {}

void Renderer::DrawString(std::uint16_t x, std::uint16_t y, std::span<const std::uint8_t> text,
                          WindowColor fg, WindowColor bg, std::uint32_t sizeMode) {
    if (x != 0xFFFF) {
        CurX = x;
    }
    if (y != 0xFFFF) {
        CurY = y;
    }
    if (IsMono && bg == Black && !switches_.Monochrome()) {
        bg = Blue;
    }
    GlyphRec glyph{};
    std::size_t i = 0;
    while (i < text.size() && text[i] != 0) {
        if (i + 1 < text.size()) {
            GetGlyph(text.data() + i, glyph);
        } else {
            // The generator reads a second byte; at the end of the field that byte is the end
            // of the text, never whatever lies behind the field.
            const std::uint8_t lastByte[2] = {text[i], 0};
            GetGlyph(lastByte, glyph);
        }
        DrawGlyph(glyph, fg, bg, sizeMode);
        i += glyph.IsDouble == 1 ? 2 : 1;
    }
}

void Renderer::DrawGlyph(const GlyphRec& glyph, WindowColor fg, WindowColor bg,
                         std::uint32_t sizeMode) {
    const auto [scaleX, scaleY] = ScaleOf(sizeMode);
    const bool isDouble = glyph.IsDouble == 1;
    GlyphDots dots;
    dots.width = isDouble ? 16 : 8;
    if (!isDouble) {
        for (std::size_t r = 0; r < dots.rows.size(); ++r) {
            dots.rows[r] = static_cast<std::uint16_t>(glyph.Rows[r] << 8);
        }
    } else if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(dots.rows.data(), glyph.Rows.data(), sizeof dots.rows);
    } else {
        for (std::size_t r = 0; r < dots.rows.size(); ++r) {
            // Little-endian 16-bit rows: the byte of the right half comes first.
            dots.rows[r] =
                static_cast<std::uint16_t>(glyph.Rows[2 * r] | (glyph.Rows[2 * r + 1] << 8));
        }
    }
    // Column k of the glyph lands on the pixels CurX + k * sx onwards, whether the ground is
    // opaque or transparent, and a clear dot shows the box or what was there before.
    ScreenBmp.PaintGlyph(CurX, CurY, dots, scaleX, scaleY, fg,
                         bg == InstrColorNone ? std::nullopt : std::optional<WindowColor>(bg));
    CurX += dots.width * static_cast<int>(scaleX);
    if (CurX > ScreenWidth) {
        CurX = 0;
        CurY += 16 * static_cast<int>(scaleY);
        if (CurY > ScreenHeight) {
            CurY = ScreenHeight;
        }
    }
}

void Renderer::FillBlack() {
    linkEnded_ = true;
    ScreenBmp.SetBrushColor(Black);
    ScreenBmp.FillRect(0, 0, ScreenBmp.Width(), ScreenBmp.Height());
}

} // namespace pondrel
