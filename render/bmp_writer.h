#pragma once

// Writes Windows bitmap files (the published BMP format, uncompressed, bottom-up rows) from
// pictures of window colours (red in bits 0-7, green 8-15, blue 16-23). The writers build the
// whole file in memory; the caller decides where it goes.

#include <cstdint>
#include <vector>

namespace pondrel {

// A read-only view of a picture: width x height pixels, rows stride pixels apart.
struct PixelView {
    const std::uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;

    std::uint32_t At(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(stride) +
                      static_cast<std::size_t>(x)];
    }
};

// A picture that owns its pixels.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels; // width * height, row by row from the top

    Image() = default;
    Image(int w, int h, std::uint32_t fill = 0);
    std::uint32_t& At(int x, int y);
    std::uint32_t At(int x, int y) const;
    PixelView View() const { return {pixels.data(), width, height, width}; }
};

// 24 bits per pixel: blue, green, red bytes.
std::vector<std::uint8_t> EncodeBmp24(const PixelView& image);

// 1 bit per pixel with the palette black, white. A pixel is white when its luminance is at
// least half; pictures drawn in the monochrome modes hold only black and white already.
std::vector<std::uint8_t> EncodeBmp1(const PixelView& image);

// 8 bits per pixel with a palette of 256 colours. A picture of at most 256 colours is kept
// exactly: its own colours come first, in the order in which they first appear, and the fixed
// palette's other colours fill the rest. A picture of more gets the fixed palette (a 6 x 6 x 6
// colour cube and 40 greys) and each pixel the nearest entry.
std::vector<std::uint8_t> EncodeBmp8(const PixelView& image);

} // namespace pondrel
