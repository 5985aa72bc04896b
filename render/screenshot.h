#pragma once

// The picture that a screenshot saves: the shown picture cut to the instrument's screen size,
// with 1 bit per pixel for a monochrome screen drawn in "bw" or "wb" mode (framed in "bw" mode)
// and 8 bits per pixel otherwise.

#include "render/bmp_writer.h"
#include "render/render_switches.h"

#include <cstdint>
#include <vector>

namespace pondrel {

// The screen size comes from the instrument and may be anything up to 65535 x 65535; a file cut
// to more than this many pixels a side shows nothing of the picture that a smaller one would
// not, so the cut stops there and a hostile size cannot ask for gigabytes.
inline constexpr int MaxScreenshotSide = 4096;

// The top-left width x height pixels of the picture; where the screen is larger than the
// picture, the added pixels are black.
Image CutPicture(const PixelView& picture, int width, int height);

// Frames a picture of w x h pixels in place: (w + 6) x (h + 6), the outermost ring black, the two
// rings inside it white, the picture three pixels in from each edge.
void AddFrame(Image& image);

// The bytes of the BMP file for the shown picture.
std::vector<std::uint8_t> EncodeScreenshot(const PixelView& picture, int screenWidth,
                                           int screenHeight, bool isMono,
                                           const RenderSwitches& switches);

} // namespace pondrel
