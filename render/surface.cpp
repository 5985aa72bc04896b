#include "render/surface.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace pondrel {

namespace {

// Paints n pixels from p on. Long runs go through the C library's memset and memcpy, which
// use the widest stores the processor has: a full-screen clear costs little more than a memset
// of the buffer. A colour whose four bytes are alike is a memset; any other is written into
// the first block and copied on from there, the block staying in the first-level cache.
void FillRun(WindowColor* p, std::size_t n, WindowColor colour) {
    constexpr std::size_t Block = 2048;
    const auto byte = static_cast<std::uint8_t>(colour);
    if (colour == byte * 0x01010101u) {
        std::memset(p, byte, n * sizeof(WindowColor));
        return;
    }
    const std::size_t first = std::min(n, Block);
    std::fill(p, p + first, colour);
    for (std::size_t done = first; done < n;) {
        const std::size_t k = std::min(Block, n - done);
        std::memcpy(p + done, p, k * sizeof(WindowColor));
        done += k;
    }
}

// The bit of a glyph row that holds the dot of each pixel column of its box: one column a dot,
// or two. The last entries, for the box's extra column, hold no bit, so that column always
// shows the ground.
constexpr std::array<std::uint16_t, 33> ColumnBits(int scale) {
    std::array<std::uint16_t, 33> bits{};
    for (int i = 0; i < 16 * scale; ++i) {
        bits[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(0x8000u >> (i / scale));
    }
    return bits;
}
constexpr std::array<std::uint16_t, 33> SingleColumnBits = ColumnBits(1);
constexpr std::array<std::uint16_t, 33> DoubleColumnBits = ColumnBits(2);

// For each of the 16 groups of four dots, its 4 x scale pixels: all ones where a dot is set.
template <int Scale>
constexpr std::array<WindowColor, 16 * 4 * Scale> NibbleMasks() {
    std::array<WindowColor, 16 * 4 * Scale> masks{};
    for (int i = 0; i < 16 * 4 * Scale; ++i) {
        const int nibble = i / (4 * Scale);
        const int dot = i % (4 * Scale) / Scale;
        masks[static_cast<std::size_t>(i)] = (nibble & (8 >> dot)) != 0 ? 0xFFFFFFFFu : 0u;
    }
    return masks;
}
constexpr std::array<WindowColor, 64> SingleNibbleMasks = NibbleMasks<1>();
constexpr std::array<WindowColor, 128> DoubleNibbleMasks = NibbleMasks<2>();

} // namespace

Surface::Surface(int width, int height)
    : width_(std::max(width, 0)), height_(std::max(height, 0)),
      pixels_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), 0u) {}

const WindowColor* Surface::Row(int y) const {
    if (static_cast<unsigned>(y) >= static_cast<unsigned>(height_)) {
        return nullptr;
    }
    return pixels_.data() + Index(0, y);
}

void Surface::FillRect(int left, int top, int right, int bottom) {
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, width_);
    bottom = std::min(bottom, height_);
    if (left >= right || top >= bottom) {
        return;
    }
    if (left == 0 && right == width_) {
        // Whole rows lie back to back: one run, as fast as the memory allows.
        FillRun(pixels_.data() + Index(0, top), Index(0, bottom) - Index(0, top), brush_);
        return;
    }
    for (int y = top; y < bottom; ++y) {
        WindowColor* row = pixels_.data() + Index(0, y);
        std::fill(row + left, row + right, brush_);
    }
}

void Surface::FrameRect(int left, int top, int right, int bottom) {
    if (left >= right || top >= bottom) {
        return;
    }
    FillRect(left, top, right, top + 1);
    FillRect(left, bottom - 1, right, bottom);
    FillRect(left, top, left + 1, bottom);
    FillRect(right - 1, top, right, bottom);
}

void Surface::LineTo(int x, int y) {
    const int x1 = penX_;
    const int y1 = penY_;
    penX_ = x;
    penY_ = y;

    // The line is walked along its major axis, one step a pixel, for steps 0 to length - 1. At
    // step i the minor axis has moved by q(i) = floor((2 i d + length) / (2 length)), d being
    // the extent of the minor axis: the nearest pixel to the true line, halves rounded away
    // from the first point. Because q has this closed form, the walk can start at the first
    // step that lies inside the raster, so a line of 65535 pixels costs no more than one
    // that is clipped to the raster in the first place.
    const int dx = std::abs(x - x1);
    const int dy = std::abs(y - y1);
    const bool xMajor = dx >= dy;
    const std::int64_t length = xMajor ? dx : dy;
    const std::int64_t minor = xMajor ? dy : dx;
    if (length == 0) {
        return;
    }
    const int majorStart = xMajor ? x1 : y1;
    const int minorStart = xMajor ? y1 : x1;
    const int majorStep = (xMajor ? x >= x1 : y >= y1) ? 1 : -1;
    const int minorStep = (xMajor ? y >= y1 : x >= x1) ? 1 : -1;
    const std::int64_t majorSize = xMajor ? width_ : height_;
    const std::int64_t minorSize = xMajor ? height_ : width_;

    // Steps whose major coordinate majorStart + majorStep * i lies in [0, majorSize).
    std::int64_t first = 0;
    std::int64_t last = length - 1;
    if (majorStep > 0) {
        first = std::max<std::int64_t>(first, -std::int64_t{majorStart});
        last = std::min<std::int64_t>(last, majorSize - 1 - majorStart);
    } else {
        first = std::max<std::int64_t>(first, majorStart - (majorSize - 1));
        last = std::min<std::int64_t>(last, majorStart);
    }
    if (first > last) {
        return;
    }

    const std::int64_t twiceLength = 2 * length;
    const std::int64_t numerator = 2 * first * minor + length;
    std::int64_t q = numerator / twiceLength;
    std::int64_t remainder = numerator % twiceLength;
    for (std::int64_t i = first; i <= last; ++i) {
        const std::int64_t m = majorStart + majorStep * i;
        const std::int64_t n = minorStart + minorStep * q;
        if (n >= 0 && n < minorSize) {
            const auto px = static_cast<int>(xMajor ? m : n);
            const auto py = static_cast<int>(xMajor ? n : m);
            pixels_[Index(px, py)] = pen_;
        }
        remainder += 2 * minor;
        if (remainder >= twiceLength) {
            remainder -= twiceLength;
            ++q;
        }
    }
}

namespace {

// The part of a glyph's box that lies inside the raster: its rows r0 to r1 - 1, from the column
// that first points to in row r0. The rows from 16 x sy on are the box's extra row.
struct BoxRows {
    WindowColor* first;
    std::size_t stride;
    int r0;
    int r1;
    int rowShift; // 1 when a dot is two pixels high
    int dotRows;  // 16 x sy

    WindowColor* Row(int r) const { return first + static_cast<std::size_t>(r - r0) * stride; }
    unsigned Bits(const GlyphDots& glyph, int r) const {
        return r < dotRows ? glyph.rows[static_cast<std::size_t>(r >> rowShift)] : 0u;
    }
};

// A box on an opaque ground whose columns all lie inside the raster. Each group of four dots of
// a row is copied whole from nibblePixels, which holds the 4 x Sx pixels of each of the 16
// groups. The widths and scales that text has are fixed here, so every copy is a vector load
// and store.
template <int Sx, int Width>
void PaintOpaqueRows(const BoxRows& box, const GlyphDots& glyph, const WindowColor* nibblePixels,
                     WindowColor ground) {
    constexpr int Run = 4 * Sx;
    for (int r = box.r0; r < box.r1; ++r) {
        WindowColor* out = box.Row(r);
        const unsigned bits = box.Bits(glyph, r);
#pragma GCC unroll 4
        for (int n = 0; n < Width / 4; ++n) {
            const unsigned nibble = (bits >> (12 - 4 * n)) & 0xFu;
            std::memcpy(out + n * Run, nibblePixels + nibble * Run, Run * sizeof(WindowColor));
        }
        out[Width * Sx] = ground;
    }
}

// The same on a transparent ground: only the set dots are painted.
template <int Sx, int Width>
void PaintTransparentRows(const BoxRows& box, const GlyphDots& glyph, WindowColor ink) {
    constexpr unsigned WidthMask = 0xFFFF0000u >> Width;
    constexpr const std::array<std::uint16_t, 33>& bitsOfColumn =
        Sx == 2 ? DoubleColumnBits : SingleColumnBits;
    for (int r = box.r0; r < box.r1; ++r) {
        const unsigned bits = box.Bits(glyph, r) & WidthMask;
        if (bits == 0) {
            continue;
        }
        WindowColor* out = box.Row(r);
        for (int i = 0; i < Width * Sx; ++i) {
            const bool set = (bits & bitsOfColumn[static_cast<std::size_t>(i)]) != 0;
            out[i] = set ? ink : out[i];
        }
    }
}

// A box cut by the left or the right side of the raster: its columns c0 to c1 - 1.
void PaintCutRows(const BoxRows& box, const GlyphDots& glyph, int width, int sx, int c0, int c1,
                  WindowColor ink, std::optional<WindowColor> ground) {
    const unsigned widthMask = 0xFFFF0000u >> width;
    const std::uint16_t* bitsOfColumn =
        (sx == 2 ? DoubleColumnBits.data() : SingleColumnBits.data()) + c0;
    const int count = c1 - c0;
    for (int r = box.r0; r < box.r1; ++r) {
        const unsigned bits = box.Bits(glyph, r) & widthMask;
        WindowColor* out = box.Row(r);
        if (ground) {
            for (int i = 0; i < count; ++i) {
                out[i] = (bits & bitsOfColumn[i]) != 0 ? ink : *ground;
            }
        } else if (bits != 0) {
            for (int i = 0; i < count; ++i) {
                out[i] = (bits & bitsOfColumn[i]) != 0 ? ink : out[i];
            }
        }
    }
}

} // namespace

void Surface::PaintGlyph(int left, int top, const GlyphDots& glyph, DotScale scaleX,
                         DotScale scaleY, WindowColor ink, std::optional<WindowColor> ground) {
    const int width = std::clamp(glyph.width, 0, 16);
    const int sx = scaleX == DotScale::Double ? 2 : 1;
    const int sy = scaleY == DotScale::Double ? 2 : 1;
    const int extra = ground ? 1 : 0;
    const int boxWidth = width * sx + extra;
    const int boxHeight = 16 * sy + extra;

    // One clip for the whole glyph: the columns c0 to c1 - 1 and the rows r0 to r1 - 1 of the
    // box lie inside the raster. Counted in 64 bits, as left and top may be any int.
    const std::int64_t x0 = left;
    const std::int64_t y0 = top;
    const auto c0 = static_cast<int>(std::clamp<std::int64_t>(-x0, 0, boxWidth));
    const auto c1 = static_cast<int>(std::clamp<std::int64_t>(width_ - x0, 0, boxWidth));
    const auto r0 = static_cast<int>(std::clamp<std::int64_t>(-y0, 0, boxHeight));
    const auto r1 = static_cast<int>(std::clamp<std::int64_t>(height_ - y0, 0, boxHeight));
    if (c0 >= c1 || r0 >= r1) {
        return;
    }
    const BoxRows box{pixels_.data() + Index(static_cast<int>(x0 + c0), static_cast<int>(y0 + r0)),
                      static_cast<std::size_t>(width_),
                      r0,
                      r1,
                      sy == 2 ? 1 : 0,
                      16 * sy};
    const WindowColor inkColour = PaintColor(ink);
    const std::optional<WindowColor> groundColour =
        ground ? std::optional<WindowColor>(PaintColor(*ground)) : std::nullopt;

    if (c0 != 0 || c1 != boxWidth || (width != 8 && width != 16)) {
        PaintCutRows(box, glyph, width, sx, c0, c1, inkColour, groundColour);
        return;
    }
    const auto paint = [&]<int Sx, int Width>() {
        if (groundColour) {
            PaintOpaqueRows<Sx, Width>(box, glyph, NibblePixels(sx, inkColour, *groundColour),
                                       *groundColour);
        } else {
            PaintTransparentRows<Sx, Width>(box, glyph, inkColour);
        }
    };
    if (sx == 2) {
        width == 16 ? paint.operator()<2, 16>() : paint.operator()<2, 8>();
    } else {
        width == 16 ? paint.operator()<1, 16>() : paint.operator()<1, 8>();
    }
}

const WindowColor* Surface::NibblePixels(int sx, WindowColor ink, WindowColor ground) {
    // A text's glyphs share their colours, so the table is made anew only when they change.
    if (nibbleScale_ != sx || nibbleInk_ != ink || nibbleGround_ != ground) {
        // Written as whole vectors, as the copies that read the table are.
        const auto make = [&](const auto& masks) {
            for (std::size_t i = 0; i < masks.size(); ++i) {
                nibblePixels_[i] = ground ^ ((ink ^ ground) & masks[i]);
            }
        };
        sx == 2 ? make(DoubleNibbleMasks) : make(SingleNibbleMasks);
        nibbleScale_ = sx;
        nibbleInk_ = ink;
        nibbleGround_ = ground;
    }
    return nibblePixels_.data();
}

} // namespace pondrel
