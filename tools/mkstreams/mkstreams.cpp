// mkstreams: writes the recorded instrument streams of the golden replays.
//
//   mkstreams OUTPUT_FOLDER
//
// writes SCENE.stream for every scene below into the folder (tests/golden holds the committed
// ones, which a test compares with what this tool makes). Change a scene only on purpose: then
// run the tool on tests/golden and regenerate the expectations (tools/replay/golden.cmake, with
// UPDATE=1), and look at the pictures before committing them. Exit status 0, or 2 with a
// one-line message on a bad argument or a file that cannot be written.

#include "link/formats.h"
#include "link/record_writer.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace {

using pondrel::FramePacket;
using pondrel::InstrColorNone;
using pondrel::RecordWriter;
using pondrel::WireBytes;

// A stream of packets, each framed from the records given.
class Stream {
public:
    Stream& Packet(const RecordWriter& records = RecordWriter()) {
        // Every scene is drawn as the instrument sends it: whole packets that an item holds.
        if (records.Bytes().size() > pondrel::PacketItem::PayloadCapacity) {
            throw std::length_error("a scene's packet holds more than an item takes");
        }
        const WireBytes packet = FramePacket(records.Bytes());
        bytes.insert(bytes.end(), packet.begin(), packet.end());
        return *this;
    }

    WireBytes bytes;
};

WireBytes Chars(std::string_view text) {
    return WireBytes(text.begin(), text.end());
}

WireBytes Join(std::initializer_list<WireBytes> parts) {
    WireBytes all;
    for (const WireBytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Every primitive, 2-bit colours, and the ways a packet ends early.
WireBytes Shapes2Bit() {
    Stream s;
    s.Packet(RecordWriter().Setup(320, 240, 1));
    s.Packet(RecordWriter().Clear(0x15));
    // Rectangles: filled, unfilled, one column, one row, reaching beyond the buffer.
    s.Packet(RecordWriter()
                 .Rect(10, 10, 60, 40, 0x3F, 0x30)
                 .Rect(70, 10, 120, 40, 0x0C, InstrColorNone)
                 .Rect(130, 10, 130, 40, 0x03, 0x30)
                 .Rect(140, 10, 200, 10, 0x03, 0x30)
                 .Rect(440, 200, 65535, 65535, 0x3C, 0x0F));
    // Lines in all eight octants from one centre, and lines from far outside.
    RecordWriter octants;
    for (const auto& [x, y] : {std::pair<std::uint16_t, std::uint16_t>{160, 140},
                               {120, 180},
                               {80, 180},
                               {40, 140},
                               {40, 100},
                               {80, 60},
                               {120, 60},
                               {160, 100}}) {
        octants.Line(100, 120, x, y, 0x3F);
    }
    s.Packet(octants);
    s.Packet(RecordWriter()
                 .Line(65535, 65535, 0, 0, 0x33)
                 .Line(0, 239, 65535, 239, 0x0C)
                 .Line(479, 0, 479, 65535, 0x30));
    // Pixels: a little chessboard, column by column, and some beyond the buffer.
    RecordWriter chessboard;
    for (std::uint16_t x = 0; x < 8; ++x) {
        for (std::uint16_t y = 0; y < 8; ++y) {
            chessboard.Pixel(static_cast<std::uint16_t>(250 + x),
                             static_cast<std::uint16_t>(100 + y), (x + y) % 2 != 0 ? 0x3F : 0x00);
        }
    }
    s.Packet(chessboard);
    s.Packet(RecordWriter().Pixel(480, 0, 0x3F).Pixel(0, 240, 0x3F).Pixel(65535, 65535, 0x3F));
    // A keep-alive and a text of the second kind draw nothing.
    s.Packet(RecordWriter().KeepAlive());
    s.Packet(RecordWriter()
                 .TextRecord(pondrel::cmdText2, 6, 10, 200, 0x3F, 0x30, 4, Chars("HIDDEN"))
                 .Pixel(300, 50, 0x3F));
    // An invalid code ends the packet; so does a cut record.
    s.Packet(RecordWriter().Pixel(301, 50, 0x3F).Cmd(0x1008, 1, 1, 1).Pixel(302, 50, 0x3F));
    const WireBytes cut = RecordWriter().Pixel(304, 50, 0x3F).Bytes();
    s.Packet(RecordWriter().Pixel(303, 50, 0x3F).Raw(std::span(cut).first(8)));
    s.Packet();
    return s.bytes;
}

// A 480 x 272 colour screen: 16-bit colour words.
WireBytes Colour16() {
    Stream s;
    s.Packet(RecordWriter().Setup(480, 272, 5).Clear(0x001F));
    RecordWriter reds;
    for (std::uint16_t i = 0; i < 32; ++i) {
        reds.Rect(static_cast<std::uint16_t>(i * 15), 0, static_cast<std::uint16_t>(i * 15 + 13),
                  30, 0xFFFF, static_cast<std::uint32_t>(i) << 11);
    }
    s.Packet(reds);
    // 64 records, a rectangle and a line for each step: the first 50 in one packet, the other 14
    // in the next.
    RecordWriter first;
    RecordWriter rest;
    for (std::uint16_t i = 0; i < 32; ++i) {
        RecordWriter& records = i < 25 ? first : rest;
        const auto x = static_cast<std::uint16_t>(i * 15);
        records.Rect(x, 40, static_cast<std::uint16_t>(x + 13), 70, 0x0000,
                     static_cast<std::uint32_t>(i) << 6);
        records.Line(x, 80, static_cast<std::uint16_t>(x + 13), 110,
                     static_cast<std::uint32_t>(31 - i) | static_cast<std::uint32_t>(i) << 11);
    }
    s.Packet(first);
    s.Packet(rest);
    s.Packet(RecordWriter()
                 .Rect(20, 130, 460, 230, 0x8410, InstrColorNone)
                 .Line(20, 130, 460, 230, 0xFFE0)
                 .Line(460, 130, 20, 230, 0x07FF));
    return s.bytes;
}

// A monochrome screen: blue clear without switches, black on white with -bw.
WireBytes Mono() {
    Stream s;
    s.Packet(RecordWriter().Setup(320, 240, 0).Clear(0));
    s.Packet(RecordWriter()
                 .Rect(10, 10, 100, 60, 1, 0)
                 .Rect(120, 10, 200, 60, 0, 1)
                 .Line(10, 100, 300, 150, 1)
                 .Pixel(5, 5, 1)
                 .Pixel(6, 5, 0));
    s.Packet(RecordWriter().Setup(320, 240, 0)); // a second setup is answered again
    return s.bytes;
}

// Texts in the four sizes, single and double bytes, wrap, clamp and a transparent box.
WireBytes Text932() {
    const WireBytes hiragana = {0x82, 0xA0, 0x82, 0xA2, 0x82, 0xA4}; // a i u
    const WireBytes kanji = {0x93, 0xFA, 0x96, 0x7B};                // Nihon
    Stream s;
    s.Packet(RecordWriter().Setup(320, 240, 1).Clear(0x00));
    s.Packet(RecordWriter()
                 .Text(0, 0, 0x3F, 0x30, 0, Chars("Pondrel 1.2 \\ ABC"))
                 .Text(0, 20, 0x0C, InstrColorNone, 0, Join({hiragana, kanji, Chars("xyz")}))
                 .Text(0, 40, 0x3F, 0x03, 2, Join({Chars("Tall"), hiragana}))
                 .Text(0xFFFF, 0xFFFF, 0x30, 0x0C, 0, Chars("+more"))
                 .Text(0, 80, 0x33, 0x00, 3, Join({Chars("Wide"), kanji}))
                 .Text(0, 100, 0x3F, 0x15, 4, Join({Chars("Big"), kanji})));
    // A line that wraps at 320 and one that is clamped to the screen height.
    WireBytes digits;
    for (int i = 0; i < 5; ++i) {
        digits = Join({digits, Chars("0123456789")});
    }
    s.Packet(RecordWriter()
                 .Text(0, 140, 0x3F, 0x01, 0, digits)
                 .Text(300, 232, 0x3F, 0x30, 0, Join({Chars("wrap"), {0xB1, 0xB2, 0xB3}}))
                 .Text(0xFFFF, 0xFFFF, 0x3F, 0x30, 0, Chars("below")));
    // A text with no zero in its field, its last byte a lead byte: drawn alone.
    s.Packet(RecordWriter()
                 .Text(200, 200, 0x3F, 0x00, 0, Join({Chars("ABC"), {0x82}}))
                 .Pixel(0, 239, 0x3F));
    return s.bytes;
}

// The same bytes under each code page: GB2312 and Hangul pairs, their Shift-JIS fallback.
WireBytes TextCjk() {
    const WireBytes pairs = {0xB0, 0xA1, 0xF7, 0xFE, 0xF9, 0xFB, 0xF9, 0xFC, 0xFE, 0xFE};
    const WireBytes hangul = {0xB0, 0xA1, 0xC8, 0xFE, 0xB1, 0x41, 0xE0, 0xA1};
    Stream s;
    s.Packet(RecordWriter().Setup(320, 240, 1).Clear(0x00));
    s.Packet(RecordWriter()
                 .Text(0, 0, 0x3F, 0x30, 0, pairs)
                 .Text(0, 20, 0x3F, 0x0C, 4, hangul)
                 .Text(0, 60, 0x0C, InstrColorNone, 2, WireBytes{0x82, 0xA0, 0x41, 0xB1, 0}));
    return s.bytes;
}

struct Scene {
    const char* name;
    WireBytes (*make)();
};

constexpr Scene Scenes[] = {
    {"shapes_2bit", Shapes2Bit}, {"colour16", Colour16}, {"mono", Mono},
    {"text_932", Text932},       {"text_cjk", TextCjk},
};

int Fail(const std::string& message) {
    std::fprintf(stderr, "mkstreams: %s\n", message.c_str());
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        return Fail("usage: mkstreams OUTPUT_FOLDER");
    }
    const std::string folder = argv[1];
    for (const Scene& scene : Scenes) {
        const std::string path = folder + "/" + scene.name + ".stream";
        const WireBytes bytes = scene.make();
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            return Fail("cannot write " + path);
        }
    }
    return 0;
}
