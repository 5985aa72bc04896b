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

} // namespace pondrel
