/*
 * Encodes a PixelView as an uncompressed BMP in memory at 24, 8 or 1 bits a pixel. StartFile works
 * out the whole file's size first and writes both headers and the palette into a BoundedWriter of
 * exactly that size; the encoders then write the rows bottom-up, each padded to a multiple of four
 * bytes, and Finish aborts unless the file came out at exactly that size. Colours hold red in the
 * low byte, green in the next and blue in the third; the top byte is ignored. The 8-bit encoder
 * keeps the picture's own colours when there are at most 256, otherwise it maps each one to the
 * nearest colour of a fixed palette.
 */
#include "render/bmp_writer.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <unordered_map>

namespace pondrel {

namespace {

constexpr std::uint32_t FileHeaderSize = 14;
constexpr std::uint32_t InfoHeaderSize = 40;
constexpr std::int32_t PixelsPerMetre = 3780; // 96 dots per inch

// Red is the low byte of a colour, blue bits 16 to 23.
std::uint8_t Red(std::uint32_t c) {
    return static_cast<std::uint8_t>(c & 0xFF);
}
std::uint8_t Green(std::uint32_t c) {
    return static_cast<std::uint8_t>((c >> 8) & 0xFF);
}
std::uint8_t Blue(std::uint32_t c) {
    return static_cast<std::uint8_t>((c >> 16) & 0xFF);
}

// Appends to a buffer whose size was fixed in advance; writing past it is a bug in the writer.
class BoundedWriter {
public:
    // The reserve makes every push_back fit without reallocating; U8 aborts rather than grow past
    // the planned size.
    explicit BoundedWriter(std::size_t size) : capacity_(size) { bytes_.reserve(size); }

    void U8(std::uint8_t v) {
        if (bytes_.size() >= capacity_) {
            std::abort();
        }
        bytes_.push_back(v);
    }
    // Little-endian, low byte first, as the BMP headers store their numbers.
    void U16(std::uint16_t v) {
        U8(static_cast<std::uint8_t>(v & 0xFF));
        U8(static_cast<std::uint8_t>(v >> 8));
    }
    void U32(std::uint32_t v) {
        U16(static_cast<std::uint16_t>(v & 0xFFFF));
        U16(static_cast<std::uint16_t>(v >> 16));
    }
    void I32(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }

    std::vector<std::uint8_t> Finish() {
        if (bytes_.size() != capacity_) {
            std::abort();
        }
        return std::move(bytes_);
    }

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t capacity_ = 0;
};

// Each row is rounded up to whole 32-bit words: width 3 at 24 bits is 72 bits, (72 + 31) / 32 = 3
// words, 12 bytes; width 10 at 1 bit is one word, 4 bytes.
std::size_t RowBytes(int width, int bitsPerPixel) {
    const std::size_t bits =
        static_cast<std::size_t>(width) * static_cast<std::size_t>(bitsPerPixel);
    return ((bits + 31) / 32) * 4;
}

// Writes both headers and the palette; returns the writer positioned at the first pixel row.
BoundedWriter StartFile(const PixelView& image, int bitsPerPixel,
                        const std::vector<std::uint32_t>& palette) {
    // A width or height of 0 is allowed and gives a file of headers and palette with no pixel
    // bytes.
    if (image.width < 0 || image.height < 0) {
        throw std::invalid_argument("negative bitmap size");
    }
    const std::size_t imageSize =
        RowBytes(image.width, bitsPerPixel) * static_cast<std::size_t>(image.height);
    const std::size_t offBits = FileHeaderSize + InfoHeaderSize + 4 * palette.size();
    const std::size_t fileSize = offBits + imageSize;
    // Both size fields are 32-bit, so a larger file cannot be described.
    if (fileSize > std::numeric_limits<std::uint32_t>::max()) {
        throw std::length_error("bitmap too large for the BMP format");
    }

    BoundedWriter w(fileSize);
    w.U8('B');                                         // bfType
    w.U8('M');                                         //
    w.U32(static_cast<std::uint32_t>(fileSize));       // bfSize
    w.U16(0);                                          // bfReserved1
    w.U16(0);                                          // bfReserved2
    w.U32(static_cast<std::uint32_t>(offBits));        // bfOffBits
    w.U32(InfoHeaderSize);                             // biSize
    w.I32(image.width);                                // biWidth
    w.I32(image.height);                               // biHeight: positive, rows bottom-up
    w.U16(1);                                          // biPlanes
    w.U16(static_cast<std::uint16_t>(bitsPerPixel));   // biBitCount
    w.U32(0);                                          // biCompression: BI_RGB
    w.U32(static_cast<std::uint32_t>(imageSize));      // biSizeImage
    w.I32(PixelsPerMetre);                             // biXPelsPerMeter
    w.I32(PixelsPerMetre);                             // biYPelsPerMeter
    w.U32(static_cast<std::uint32_t>(palette.size())); // biClrUsed
    w.U32(0);                                          // biClrImportant: all
    // Each palette entry is stored as blue, green, red and a zero byte.
    for (std::uint32_t colour : palette) {
        w.U8(Blue(colour));
        w.U8(Green(colour));
        w.U8(Red(colour));
        w.U8(0);
    }
    return w;
}

// Writes the rows of a palette picture bottom-up, bitsPerPixel (1 or 8) bits a pixel, the most
// significant bits first; pixelValue(x, y) gives a pixel's palette index.
template <class PixelValue>
std::vector<std::uint8_t> WritePaletteRows(BoundedWriter w, const PixelView& image,
                                           int bitsPerPixel, PixelValue pixelValue) {
    const std::size_t rowBytes = RowBytes(image.width, bitsPerPixel);
    // perByte is 8 at 1 bit a pixel and 1 at 8 bits.
    const int perByte = 8 / bitsPerPixel;
    for (int y = image.height - 1; y >= 0; --y) {
        std::size_t written = 0;
        for (int x = 0; x < image.width; x += perByte) {
            unsigned byte = 0;
            for (int i = 0; i < perByte && x + i < image.width; ++i) {
                // At 1 bit, pixel i of the byte goes to bit 7 - i, so the leftmost pixel is the
                // top bit; in a row's last, partly used byte the unused low bits stay 0.
                // pixelValue must return a value that fits in bitsPerPixel bits.
                byte |= pixelValue(x + i, y) << (8 - bitsPerPixel * (i + 1));
            }
            w.U8(static_cast<std::uint8_t>(byte));
            ++written;
        }
        // written counts the bytes of this row, so the row is padded with zeros up to rowBytes.
        for (; written < rowBytes; ++written) {
            w.U8(0);
        }
    }
    return w.Finish();
}

std::vector<std::uint32_t> FixedPalette() {
    std::vector<std::uint32_t> palette;
    palette.reserve(256);
    // A 6×6×6 cube of 216 colours at levels 0, 51, 102, 153, 204 and 255; red varies fastest, so
    // colour (r, g, b) has index r + 6g + 36b.
    for (int b = 0; b < 6; ++b) {
        for (int g = 0; g < 6; ++g) {
            for (int r = 0; r < 6; ++r) {
                palette.push_back(static_cast<std::uint32_t>(r * 51) |
                                  static_cast<std::uint32_t>(g * 51) << 8 |
                                  static_cast<std::uint32_t>(b * 51) << 16);
            }
        }
    }
    // Finer greys than the cube's six, for the grey ramps that instruments like to draw.
    for (std::uint32_t i = 1; palette.size() < 256; ++i) {
        // The 40 slots left are filled with i from 1 to 40: i = 1 gives 6 and i = 40 gives 248, so
        // black and white, already in the cube, are not repeated.
        const std::uint32_t v = i * 255 / 41;
        palette.push_back(v | v << 8 | v << 16);
    }
    return palette;
}

// Squared distance in RGB; on a tie the earlier index wins, and an empty palette gives 0.
std::uint8_t Nearest(const std::vector<std::uint32_t>& palette, std::uint32_t colour) {
    int best = 0;
    long bestDistance = std::numeric_limits<long>::max();
    for (std::size_t i = 0; i < palette.size(); ++i) {
        const long dr = long{Red(colour)} - long{Red(palette[i])};
        const long dg = long{Green(colour)} - long{Green(palette[i])};
        const long db = long{Blue(colour)} - long{Blue(palette[i])};
        const long distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = static_cast<int>(i);
        }
    }
    return static_cast<std::uint8_t>(best);
}

} // namespace

Image::Image(int w, int h, std::uint32_t fill)
    : width(w), height(h),
      pixels(static_cast<std::size_t>(std::max(w, 0)) * static_cast<std::size_t>(std::max(h, 0)),
             fill) {}

// Rows are stored one after another, top row first; x and y must lie inside the picture.
std::uint32_t& Image::At(int x, int y) {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)];
}

std::uint32_t Image::At(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)];
}

std::vector<std::uint8_t> EncodeBmp24(const PixelView& image) {
    BoundedWriter w = StartFile(image, 24, {});
    // Width 3 takes 9 bytes of a 12-byte row, so 3 zero bytes follow each row.
    const std::size_t padding =
        RowBytes(image.width, 24) - static_cast<std::size_t>(image.width) * 3;
    for (int y = image.height - 1; y >= 0; --y) {
        for (int x = 0; x < image.width; ++x) {
            const std::uint32_t c = image.At(x, y);
            w.U8(Blue(c));
            w.U8(Green(c));
            w.U8(Red(c));
        }
        for (std::size_t i = 0; i < padding; ++i) {
            w.U8(0);
        }
    }
    return w.Finish();
}

std::vector<std::uint8_t> EncodeBmp1(const PixelView& image) {
    // Index 0 is black and 1 white.
    const std::vector<std::uint32_t> palette = {0x000000, 0xFFFFFF};
    return WritePaletteRows(StartFile(image, 1, palette), image, 1, [&](int x, int y) {
        const std::uint32_t c = image.At(x, y);
        // Rec. 601 luma in integers: 299 R + 587 G + 114 B, out of 255000.
        const unsigned luma = 299u * Red(c) + 587u * Green(c) + 114u * Blue(c);
        // The threshold is half of 255000: pure red (76245) goes black, pure green (149685) goes
        // white.
        return luma >= 127500u ? 1u : 0u;
    });
}

std::vector<std::uint8_t> EncodeBmp8(const PixelView& image) {
    std::vector<std::uint32_t> palette;
    std::unordered_map<std::uint32_t, std::uint8_t> index;
    bool exact = true;
    // Distinct colours are collected in reading order; at the 257th the inner loop breaks, and the
    // && exact ends the outer one as well.
    for (int y = 0; y < image.height && exact; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const std::uint32_t c = image.At(x, y) & 0xFFFFFF;
            if (index.contains(c)) {
                continue;
            }
            if (palette.size() == 256) {
                exact = false;
                break;
            }
            index.emplace(c, static_cast<std::uint8_t>(palette.size()));
            palette.push_back(c);
        }
    }
    if (!exact) {
        // With the index cleared, every colour of the picture is matched afresh by Nearest in the
        // row writer below.
        palette = FixedPalette();
        index.clear();
    } else {
        // The palette is always whole: some readers take a file that names only black and white
        // for a 1-bit one and read its bytes as bits. The rest are the fixed palette's colours,
        // which the picture does not use, so each of its colours keeps the one index it has.
        for (std::uint32_t colour : FixedPalette()) {
            // A picture of n colours, of which the fixed palette holds k, leaves 256 - k colours
            // to add, and n + 256 - k is at least 256, so the palette always reaches exactly 256.
            if (palette.size() == 256) {
                break;
            }
            if (!index.contains(colour)) {
                palette.push_back(colour);
            }
        }
    }
    // In the exact case every colour is already in index; otherwise the first look-up of a colour
    // runs Nearest and stores the result, so each distinct colour is searched only once.
    return WritePaletteRows(StartFile(image, 8, palette), image, 8, [&](int x, int y) -> unsigned {
        const std::uint32_t c = image.At(x, y) & 0xFFFFFF;
        auto found = index.find(c);
        if (found == index.end()) {
            found = index.emplace(c, Nearest(palette, c)).first;
        }
        return found->second;
    });
}

} // namespace pondrel
