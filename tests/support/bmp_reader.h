/*
 * Checks a BMP file's bytes and unpacks them into a DecodedBmp. DecodeBmp checks the header fields
 * in order, and each check stops at the first mismatch, returning nullopt with its reason. It then
 * reads the palette and walks the stored rows bottom-up, so the pixels come out top row first.
 * 8-bit and 1-bit pixels are looked up in the palette, while 24-bit pixels are taken directly.
 * Every colour is repacked with red in the low byte.
 */
#pragma once

// Reads back the BMP files that the program writes (uncompressed, 1, 8 or 24 bits, bottom-up),
// checking the header fields as it goes, so that tests can compare pixels and palettes.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pondrel::testing {

struct DecodedBmp {
    int width = 0;
    int height = 0;
    int bitCount = 0;
    std::vector<std::uint32_t> palette; // window colours (red in bits 0-7)
    std::vector<std::uint32_t> pixels;  // width * height window colours, from the top row
    std::vector<std::uint8_t> indices;  // palette index of each pixel (1 and 8 bits)
    // Pixels are stored row by row from the top, so (x, y) is found at y * width + x.
    std::uint32_t At(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)];
    }
};

// Returns nothing, with the reason in *error, when the file is not a well-formed BMP of ours.
inline std::optional<DecodedBmp> DecodeBmp(const std::vector<std::uint8_t>& f, std::string* error) {
    auto fail = [&](const char* why) {
        if (error) {
            *error = why;
        }
        return std::nullopt;
    };
    // BMP fields are little-endian.
    auto u16 = [&](std::size_t at) -> std::uint32_t {
        return static_cast<std::uint32_t>(f[at]) | static_cast<std::uint32_t>(f[at + 1]) << 8;
    };
    auto u32 = [&](std::size_t at) -> std::uint32_t { return u16(at) | u16(at + 2) << 16; };

    // 54 bytes is the 14-byte file header plus the 40-byte info header, and every fixed-offset
    // read below falls inside them.
    if (f.size() < 54 || f[0] != 'B' || f[1] != 'M') {
        return fail("no BMP header");
    }
    if (u32(2) != f.size()) {
        return fail("bfSize differs from the file size");
    }
    // The info header must be 40 bytes long, with one plane and no compression.
    if (u32(14) != 40 || u16(26) != 1 || u32(30) != 0) {
        return fail("not an uncompressed BITMAPINFOHEADER file");
    }
    DecodedBmp bmp;
    bmp.width = static_cast<std::int32_t>(u32(18));
    bmp.height = static_cast<std::int32_t>(u32(22));
    bmp.bitCount = static_cast<int>(u16(28));
    if (bmp.width < 0 || bmp.height < 0) {
        return fail("negative size");
    }
    const std::uint32_t colours = u32(46);
    const std::uint32_t offBits = u32(10);
    // The palette follows the headers directly at 4 bytes an entry, so 2 colours put the pixels at
    // 62.
    if (offBits != 54 + 4 * colours || offBits > f.size()) {
        return fail("bfOffBits does not follow the palette");
    }
    for (std::uint32_t i = 0; i < colours; ++i) {
        const std::size_t at = 54 + 4 * i;
        // Entries are stored blue, green, red, then a spare byte.
        bmp.palette.push_back(f[at + 2] | static_cast<std::uint32_t>(f[at + 1]) << 8 |
                              static_cast<std::uint32_t>(f[at]) << 16);
    }
    // Rows are padded to whole 4-byte words. At 1 bit, width 10 gives (10 + 31) / 32 * 4 = 4
    // bytes.
    const std::size_t rowBytes =
        (static_cast<std::size_t>(bmp.width) * static_cast<std::size_t>(bmp.bitCount) + 31) / 32 *
        4;
    if (u32(34) != rowBytes * static_cast<std::size_t>(bmp.height) ||
        offBits + rowBytes * static_cast<std::size_t>(bmp.height) != f.size()) {
        return fail("pixel data size is wrong");
    }
    for (int y = 0; y < bmp.height; ++y) {
        // The first stored row is the bottom one, so y = 0 reads the last stored row.
        const std::size_t row = offBits + rowBytes * static_cast<std::size_t>(bmp.height - 1 - y);
        for (int x = 0; x < bmp.width; ++x) {
            const auto ux = static_cast<std::size_t>(x);
            if (bmp.bitCount == 24) {
                const std::size_t at = row + 3 * ux;
                bmp.pixels.push_back(f[at + 2] | static_cast<std::uint32_t>(f[at + 1]) << 8 |
                                     static_cast<std::uint32_t>(f[at]) << 16);
                continue;
            }
            std::uint8_t index = 0;
            if (bmp.bitCount == 8) {
                index = f[row + ux];
            } else if (bmp.bitCount == 1) {
                // Bit 7 of each byte is the leftmost of its eight pixels.
                index = (f[row + ux / 8] >> (7 - ux % 8)) & 1;
            } else {
                return fail("unexpected bit count");
            }
            if (index >= bmp.palette.size()) {
                return fail("index beyond the palette");
            }
            bmp.indices.push_back(index);
            bmp.pixels.push_back(bmp.palette[index]);
        }
    }
    return bmp;
}

} // namespace pondrel::testing
