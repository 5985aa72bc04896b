#pragma once

// The command line is the program's only configuration. Switches are a '/' or '-' followed by
// exactly the switch's name in any case; "/ip=" (slash only, any case) presets the target address,
// the last one winning. Anything else is ignored without a message.
//
// The main window reads them once, in its constructor, and owns them; the renderer and the
// screenshot get the flags they read as RenderSwitches.

#include "render/render_switches.h"

#include <string>
#include <string_view>
#include <vector>

namespace pondrel {

struct Switches {
    bool NoTimeout = false;          // "notimeout": no receive time-out and no keep-alive
    bool BlackOnWhite = false;       // "bw", unless "wb" is given too
    bool WhiteOnBlack = false;       // "wb"
    bool ZoneMode = false;           // "zone": the selection dialog filters scans by zone
    std::string PresetTargetAddress; // rest of the last "/ip=" parameter, "" when none

    // The flags that the drawing and the screenshot read.
    RenderSwitches Render() const { return {NoTimeout, BlackOnWhite, WhiteOnBlack}; }
};

// The parameters without the program's own path, in their order, as UTF-8.
using Parameters = std::vector<std::string>;

// Whether a parameter is '/' or '-' followed by name, compared without regard to letter case.
bool FindCmdLineSwitch(const Parameters& parameters, std::string_view name);

// Reads the four flags ("wb" winning over "bw") and the preset target address.
Switches ReadSwitches(const Parameters& parameters);

} // namespace pondrel
