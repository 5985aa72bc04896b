#pragma once

// The command-line flags that the drawing and the screenshot read. The program reads them once,
// at start-up, and hands them to the renderer and the screenshot; they never change afterwards.

namespace pondrel {

struct RenderSwitches {
    bool NoTimeout = false;    // no receive time-out and no keep-alive; the setup reply says so
    bool BlackOnWhite = false; // a monochrome screen drawn black on white, saved framed
    bool WhiteOnBlack = false; // a monochrome screen drawn white on black; never with BlackOnWhite

    // Either monochrome mode: the setup reply asks for it, and screenshots have 1 bit per pixel.
    bool Monochrome() const { return BlackOnWhite || WhiteOnBlack; }
};

} // namespace pondrel
