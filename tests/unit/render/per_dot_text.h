#pragma once

// The text drawing as it was first written, one font dot after the other: a FillRect of the
// background box, then a SetPixel for every pixel of every set dot. The renderer now paints a
// glyph row by row; this slow and plain form stays, for the tests alone, as the reference that
// the renderer must match pixel for pixel and cursor for cursor.

#include "cg/cg.h"
#include "link/formats.h"
#include "render/surface.h"

#include <cstdint>
#include <span>

namespace pondrel::testing {

class PerDotText {
public:
    // screen is drawn into and must outlive this. monochromeSwitch: "bw" or "wb" was given.
    PerDotText(Surface& screen, bool monochromeSwitch)
        : screen_(screen), monochromeSwitch_(monochromeSwitch) {}

    void DrawString(std::uint16_t x, std::uint16_t y, std::span<const std::uint8_t> text,
                    WindowColor fg, WindowColor bg, std::uint32_t sizeMode) {
        if (x != 0xFFFF) {
            CurX = x;
        }
        if (y != 0xFFFF) {
            CurY = y;
        }
        if (IsMono && bg == 0x000000 && !monochromeSwitch_) {
            bg = 0xFF0000;
        }
        GlyphRec glyph{};
        std::size_t i = 0;
        while (i < text.size() && text[i] != 0) {
            if (i + 1 < text.size()) {
                GetGlyph(text.data() + i, glyph);
            } else {
                const std::uint8_t lastByte[2] = {text[i], 0};
                GetGlyph(lastByte, glyph);
            }
            DrawGlyph(glyph, fg, bg, sizeMode);
            i += glyph.IsDouble == 1 ? 2 : 1;
        }
    }

    void DrawGlyph(const GlyphRec& glyph, WindowColor fg, WindowColor bg, std::uint32_t sizeMode) {
        int sx = 1;
        int sy = 1;
        if (sizeMode == 2) {
            sy = 2;
        } else if (sizeMode == 3) {
            sx = 2;
        } else if (sizeMode == 4) {
            sx = 2;
            sy = 2;
        }
        const bool isDouble = glyph.IsDouble == 1;
        const int w = isDouble ? 16 : 8;
        if (bg != InstrColorNone) {
            screen_.SetBrushColor(bg);
            screen_.FillRect(CurX, CurY, CurX + w * sx + 1, CurY + 16 * sy + 1);
        }
        int py = CurY;
        for (int r = 0; r < 16; ++r) {
            unsigned bits;
            if (isDouble) {
                bits = static_cast<unsigned>(glyph.Rows[2 * r]) |
                       (static_cast<unsigned>(glyph.Rows[2 * r + 1]) << 8);
            } else {
                bits = static_cast<unsigned>(glyph.Rows[r]) << 8;
            }
            int px = CurX;
            for (int k = 0; k < w; ++k) {
                if ((bits & (0x8000u >> k)) != 0) {
                    PutDot(px, py, fg, sx, sy);
                } else {
                    SkipDot(px, sx);
                }
            }
            py += sy;
        }
        CurX += w * sx;
        if (CurX > ScreenWidth) {
            CurX = 0;
            CurY += 16 * sy;
            if (CurY > ScreenHeight) {
                CurY = ScreenHeight;
            }
        }
    }

    int CurX = 0;
    int CurY = 0;
    int ScreenWidth = 320;
    int ScreenHeight = 240;
    bool IsMono = false;

private:
    void PutDot(int& x, int y, WindowColor colour, int sx, int sy) {
        for (int j = 0; j < sy; ++j) {
            for (int i = 0; i < sx; ++i) {
                screen_.SetPixel(x + i, y + j, colour);
            }
        }
        x += sx;
    }
    static void SkipDot(int& x, int sx) { x += sx; }

    Surface& screen_;
    bool monochromeSwitch_;
};

} // namespace pondrel::testing
