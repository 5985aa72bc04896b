// replay: draws a recorded instrument stream into the back buffer, as the program would, and
// writes the buffer as a BMP file.
//
//   replay [switches] [--codepage=N] [--chunk=N] [--sent=FILE] STREAM OUT.bmp
//
// STREAM holds the bytes as the instrument sends them on TCP. They reach the receive buffer in
// reads of N bytes (--chunk, default 1000); after each read every complete packet is drawn, in
// order, as the drain does. The switches are the program's own (-bw, -wb, -notimeout, ...);
// --codepage sets the instrument's code page (default 932); --sent writes the bytes that the
// program sends back (one setup reply for every setup record). The last line printed is
//   cursor X Y screen W H mono M color16 C
// Exit status 0, or 2 with a one-line message on a bad argument or a file that cannot be read
// or written.

#include "app/switches.h"
#include "cg/cg.h"
#include "link/chunked_stream.h"
#include "link/packet_queue.h"
#include "render/bmp_writer.h"
#include "render/renderer.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using pondrel::OutgoingMessage;
using pondrel::Surface;

class ReplayHost : public pondrel::RenderHost {
public:
    void SendToInstrument(const OutgoingMessage& message) override {
        sent.insert(sent.end(), message.begin(), message.end());
    }
    void RestartTimeout() override {}
    void StartKeepAlive() override {}
    void FitClientToScreen(int, int) override {}
    void ShowBackBuffer(const Surface&) override {}

    std::vector<std::uint8_t> sent;
};

int Fail(const std::string& message) {
    std::fprintf(stderr, "replay: %s\n", message.c_str());
    return 2;
}

std::optional<unsigned long> ParseNumber(std::string_view text, unsigned long max) {
    unsigned long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty() || value > max) {
        return std::nullopt;
    }
    return value;
}

bool IsProgramSwitch(const std::string& argument) {
    for (const char* name : {"bw", "wb", "notimeout", "zone", "enu"}) {
        if (pondrel::FindCmdLineSwitch({argument}, name)) {
            return true;
        }
    }
    return false;
}

bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    out.close();
    return static_cast<bool>(out);
}

} // namespace

int main(int argc, char** argv) {
    pondrel::Parameters switchParameters;
    std::vector<std::string> files;
    unsigned long codePage = 932;
    unsigned long chunk = 1000;
    std::optional<std::string> sentPath;

    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const std::string_view view = argument;
        if (view.starts_with("--codepage=")) {
            const auto value = ParseNumber(view.substr(11), 65535);
            if (!value) {
                return Fail("bad code page in " + argument);
            }
            codePage = *value;
        } else if (view.starts_with("--chunk=")) {
            const auto value = ParseNumber(view.substr(8), 1u << 24);
            if (!value || *value == 0) {
                return Fail("bad chunk size in " + argument);
            }
            chunk = *value;
        } else if (view.starts_with("--sent=") && view.size() > 7) {
            sentPath = argument.substr(7);
        } else if (IsProgramSwitch(argument)) {
            switchParameters.push_back(argument);
        } else if (view.starts_with("-") && view.size() > 1) {
            return Fail("unknown argument " + argument);
        } else {
            files.push_back(argument);
        }
    }
    if (files.size() != 2) {
        return Fail("usage: replay [-bw|-wb|-notimeout] [--codepage=N] [--chunk=N] [--sent=FILE] "
                    "STREAM OUT.bmp");
    }

    std::ifstream in(files[0], std::ios::binary);
    if (!in) {
        return Fail("cannot read " + files[0]);
    }
    const std::vector<std::uint8_t> stream{std::istreambuf_iterator<char>(in),
                                           std::istreambuf_iterator<char>()};
    if (in.bad()) {
        return Fail("cannot read " + files[0]);
    }

    pondrel::CodePage = static_cast<std::uint16_t>(codePage);
    const pondrel::Switches switches = pondrel::ReadSwitches(switchParameters);
    ReplayHost host;
    pondrel::Renderer renderer(switches.Render(), host);
    pondrel::PacketQueue queue;
    pondrel::ChunkedStream source(stream, chunk);
    while (source.Announce()) {
        queue.ClientSocketRead(source);
        queue.Drain([](bool) {}, [&](pondrel::PacketItem& item) { renderer.ProcPacket(item); });
    }

    const Surface& screen = renderer.ScreenBmp;
    const pondrel::PixelView view{screen.Row(0), screen.Width(), screen.Height(), screen.Width()};
    if (!WriteFile(files[1], pondrel::EncodeBmp24(view))) {
        return Fail("cannot write " + files[1]);
    }
    if (sentPath && !WriteFile(*sentPath, host.sent)) {
        return Fail("cannot write " + *sentPath);
    }
    std::printf("cursor %d %d screen %d %d mono %d color16 %d\n", renderer.CurX, renderer.CurY,
                renderer.ScreenWidth, renderer.ScreenHeight, renderer.IsMono ? 1 : 0,
                renderer.IsColor16 ? 1 : 0);
    return 0;
}
