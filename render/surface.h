#pragma once

// The raster that the drawing records paint into: the back buffer of the picture. It offers the
// few canvas operations that the primitives and the text drawing use (brush and pen colour,
// FillRect, FrameRect, MoveTo/LineTo, single pixels) and clips silently: whatever falls outside
// the raster is left out, for any int coordinates, and no operation fails.

#include "link/formats.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace pondrel {

// Red in bits 0-7, green in 8-15, blue in 16-23.
using WindowColor = std::uint32_t;

// A glyph of a bitmap font: 16 rows of dots from top to bottom, bit 15 of a row the leftmost
// dot, and its width in dots (8 or 16; bits beyond the width are not read).
struct GlyphDots {
    std::array<std::uint16_t, 16> rows;
    int width;
};

// The pixels that a dot of a glyph covers in one direction.
enum class DotScale { Single = 1, Double = 2 };

class Surface {
public:
    // A raster of width x height pixels, all black. Negative sizes count as 0.
    Surface(int width, int height);

    int Width() const { return width_; }
    int Height() const { return height_; }

    // The colour that FillRect and FrameRect paint with.
    void SetBrushColor(WindowColor colour) { brush_ = PaintColor(colour); }
    // The colour of LineTo.
    void SetPenColor(WindowColor colour) { pen_ = PaintColor(colour); }

    // Every pixel with left <= x < right and top <= y < bottom. An empty or inverted rectangle
    // paints nothing.
    void FillRect(int left, int top, int right, int bottom);
    // The 1-pixel outline of the same rectangle: columns left and right - 1, rows top and
    // bottom - 1. An empty or inverted rectangle paints nothing.
    void FrameRect(int left, int top, int right, int bottom);

    // A 1-pixel line from the pen position to (x, y) by Bresenham's rule, walked from the pen
    // position: the first point is painted, the end point is not, so a line from a point to
    // itself paints nothing. The pen position moves to (x, y).
    void MoveTo(int x, int y) {
        penX_ = x;
        penY_ = y;
    }
    void LineTo(int x, int y);

    // A glyph with the top-left pixel of its first dot at (left, top), every dot a block of
    // scaleX x scaleY pixels: the set dots in ink and, unless ground is empty (transparent),
    // every other pixel of a box one column wider and one row higher than the glyph in ground.
    // The pixels are exactly those of a FillRect of that box in the ground colour followed by a
    // SetPixel for every pixel of every set dot, but each is written once, row by row: this is
    // the costliest thing that a stream of text asks of the surface.
    void PaintGlyph(int left, int top, const GlyphDots& glyph, DotScale scaleX, DotScale scaleY,
                    WindowColor ink, std::optional<WindowColor> ground);

    // One pixel; outside the raster nothing happens.
    void SetPixel(int x, int y, WindowColor colour) {
        if (Contains(x, y)) {
            pixels_[Index(x, y)] = PaintColor(colour);
        }
    }
    // The pixel at (x, y), 0 outside the raster.
    WindowColor Pixel(int x, int y) const { return Contains(x, y) ? pixels_[Index(x, y)] : 0; }
    // Width() pixels of row y, or nullptr when y is outside the raster.
    const WindowColor* Row(int y) const;

    bool Contains(int x, int y) const {
        return static_cast<unsigned>(x) < static_cast<unsigned>(width_) &&
               static_cast<unsigned>(y) < static_cast<unsigned>(height_);
    }

private:
    // 0xFFFFFFFD, the "no colour" value, is no colour of the raster: where it reaches the
    // surface as a paint colour it paints black, as the platform canvas does.
    static WindowColor PaintColor(WindowColor colour) {
        return colour == InstrColorNone ? 0u : colour;
    }
    // For PaintGlyph on an opaque ground: the pixels of each of the 16 groups of four dots of a
    // glyph row, each dot sx pixels wide, 4 x sx pixels a group.
    const WindowColor* NibblePixels(int sx, WindowColor ink, WindowColor ground);
    std::size_t Index(int x, int y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
               static_cast<std::size_t>(x);
    }

    int width_;
    int height_;
    std::vector<WindowColor> pixels_;
    WindowColor brush_ = 0;
    // What NibblePixels gave last, and for which width of a dot and which colours.
    std::array<WindowColor, 16 * 8> nibblePixels_{};
    WindowColor nibbleInk_ = 0;
    WindowColor nibbleGround_ = 0;
    int nibbleScale_ = 0; // 0 until the first opaque glyph
    WindowColor pen_ = 0;
    int penX_ = 0;
    int penY_ = 0;
};

} // namespace pondrel
