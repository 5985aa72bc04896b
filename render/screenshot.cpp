/*
 * Builds the BMP bytes for a screenshot. The shown picture is first copied into an image the size
 * of the instrument's screen, each side clamped to 0..MaxScreenshotSide and padded black. That
 * copy is framed in place only in black-on-white mode, then encoded at 1 bit per pixel for a
 * monochrome screen under a monochrome switch, and at 8 bits otherwise.
 */
#include "render/screenshot.h"

#include <algorithm>

namespace pondrel {

namespace {

constexpr std::uint32_t Black = 0x000000;
constexpr std::uint32_t White = 0xFFFFFF;

} // namespace

Image CutPicture(const PixelView& picture, int width, int height) {
    Image cut(std::clamp(width, 0, MaxScreenshotSide), std::clamp(height, 0, MaxScreenshotSide),
              Black);
    // Only the overlap is copied: a 480 x 240 picture cut to 320 x 480 copies 320 x 240 and leaves
    // the lower 240 rows black.
    const int rows = std::min(cut.height, picture.height);
    const int columns = std::min(cut.width, picture.width);
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < columns; ++x) {
            cut.At(x, y) = picture.At(x, y);
        }
    }
    return cut;
}

void AddFrame(Image& image) {
    // A copy, because the assignment below replaces the pixels that are read afterwards.
    const Image inner = image;
    image = Image(inner.width + 6, inner.height + 6, White);
    for (int x = 0; x < image.width; ++x) {
        image.At(x, 0) = Black;
        image.At(x, image.height - 1) = Black;
    }
    for (int y = 0; y < image.height; ++y) {
        image.At(0, y) = Black;
        image.At(image.width - 1, y) = Black;
    }
    for (int y = 0; y < inner.height; ++y) {
        for (int x = 0; x < inner.width; ++x) {
            image.At(x + 3, y + 3) = inner.At(x, y);
        }
    }
}

std::vector<std::uint8_t> EncodeScreenshot(const PixelView& picture, int screenWidth,
                                           int screenHeight, bool isMono,
                                           const RenderSwitches& switches) {
    Image copy = CutPicture(picture, screenWidth, screenHeight);
    // A monochrome screen drawn without either switch keeps its own colours, so it goes to 8 bits.
    if (isMono && switches.Monochrome()) {
        if (switches.BlackOnWhite) {
            AddFrame(copy);
        }
        return EncodeBmp1(copy.View());
    }
    return EncodeBmp8(copy.View());
}

} // namespace pondrel
