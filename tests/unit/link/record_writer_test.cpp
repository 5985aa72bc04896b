/*
 * Checks the record writer's bytes against hand-written hex images, then ties the writer to the
 * rest of the link. FramePacket must frame a record exactly as the program's own message builders
 * do. A framed stream read in seven-byte pieces must pass through PacketQueue into the same items
 * that QueuedItem makes, and the swap converters must read the written fields back. Chained
 * RecordWriter calls append records in call order, as the RecordsFollowInOrder row shows, and
 * Bytes returns everything written so far.
 */
#include "link/chunked_stream.h"
#include "link/messages.h"
#include "link/packet_queue.h"
#include "link/record_writer.h"
#include "link/swap_setting.h"
#include "tests/support/case_name.h"

#include <gtest/gtest.h>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace pondrel {
namespace {

// Unlike a fixed-size parser, this one grows the vector and stops at the first token that does not
// parse as hex. An empty string therefore gives an empty WireBytes, which is what the
// empty-payload framing case needs.
WireBytes Hex(const char* text) {
    WireBytes bytes;
    std::istringstream in(text);
    unsigned value = 0;
    while (in >> std::hex >> value) {
        bytes.push_back(static_cast<std::uint8_t>(value));
    }
    return bytes;
}

// Copies any container with begin and end, such as the array a message builder returns, into
// WireBytes so it can be compared with FramePacket's result.
template <class Array>
WireBytes Of(const Array& bytes) {
    return WireBytes(bytes.begin(), bytes.end());
}

struct RecordCase {
    const char* name;
    WireBytes written;
    const char* expected;
};

class RecordWriterTest : public ::testing::TestWithParam<RecordCase> {};

TEST_P(RecordWriterTest, WritesTheWireBytes) {
    EXPECT_EQ(GetParam().written, Hex(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Records, RecordWriterTest,
    ::testing::Values(
        RecordCase{"Setup", RecordWriter().Setup(480, 272, 5).Bytes(),
                   "10 00 01 E0 01 10 00 00 00 00 00 05"},
        RecordCase{"Clear", RecordWriter().Clear(0x001F).Bytes(),
                   "10 01 00 00 00 00 00 00 00 00 00 1F"},
        RecordCase{"Pixel", RecordWriter().Pixel(0x1234, 0xFFFF, InstrColorNone).Bytes(),
                   "10 02 12 34 FF FF 00 00 FF FF FF FD"},
        RecordCase{"Line", RecordWriter().Line(1, 2, 0x0300, 4, 0x05060708).Bytes(),
                   "10 03 00 01 00 02 03 00 00 04 00 00 05 06 07 08"},
        RecordCase{"Rect", RecordWriter().Rect(1, 2, 3, 4, 0x0A0B0C0D, InstrColorNone).Bytes(),
                   "10 04 00 01 00 02 00 03 00 04 00 00 0A 0B 0C 0D FF FF FF FD"},
        // L = 5 occupies 28 bytes: the text and three zeros of filler.
        RecordCase{"TextPadded",
                   RecordWriter().Text(7, 8, 0x3F, 0x30, 4, Hex("41 42 43 82 A0")).Bytes(),
                   "10 05 00 05 00 07 00 08 00 00 00 3F 00 00 00 30 00 00 00 04"
                   " 41 42 43 82 A0 00 00 00"},
        RecordCase{"TextEmpty", RecordWriter().Text(0, 0, 1, 2, 0, {}).Bytes(),
                   "10 05 00 00 00 00 00 00 00 00 00 01 00 00 00 02 00 00 00 00"},
        RecordCase{"TextWholeWordsNeedNoFiller",
                   RecordWriter().Text(0, 0, 0, 0, 0, Hex("31 32 33 34")).Bytes(),
                   "10 05 00 04 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 31 32 33 34"},
        // The command and L as given, the field padded after the text's own size.
        RecordCase{"TextRecordThatLies",
                   RecordWriter().TextRecord(cmdText2, 40, 1, 2, 3, 4, 5, Hex("41")).Bytes(),
                   "10 06 00 28 00 01 00 02 00 00 00 03 00 00 00 04 00 00 00 05 41 00 00 00"},
        RecordCase{"KeepAlive", RecordWriter().KeepAlive().Bytes(),
                   "10 07 00 00 00 00 00 00 00 00 00 00"},
        RecordCase{"InvalidCommand", RecordWriter().Cmd(0x1008, 1, 2, 3).Bytes(),
                   "10 08 00 01 00 02 00 00 00 00 00 03"},
        RecordCase{"RecordsFollowInOrder", RecordWriter().KeepAlive().Raw(Hex("AB")).Bytes(),
                   "10 07 00 00 00 00 00 00 00 00 00 00 AB"}),
    testing::CaseName{});

// The program builds its three messages itself; the writer framing the same record must agree.
TEST(FramePacketTest, FramesAsTheProgramFramesItsOwnMessages) {
    // KeepAlive framed must equal BuildKeepAlive, a Pixel record at 100,50 with colour 0 must
    // equal BuildTouch(100, 50), and an init command carrying 0xFFFF and 0xFFFFFFFF must equal the
    // setup reply with monochrome present and the timeout disabled.
    EXPECT_EQ(FramePacket(RecordWriter().KeepAlive().Bytes()), Of(BuildKeepAlive()));
    EXPECT_EQ(FramePacket(RecordWriter().Pixel(100, 50, 0).Bytes()), Of(BuildTouch(100, 50)));
    EXPECT_EQ(FramePacket(RecordWriter().Cmd(cmdInit, 0xFFFF, 0, 0xFFFFFFFF).Bytes()),
              Of(BuildSetupReply(MonochromeSwitch::Present, TimeoutSwitch::Disabled)));
}

TEST(FramePacketTest, AnnouncesTheLengthGivenAndRefusesAPayloadNoLengthCounts) {
    // With no length given, the header announces the payload's own size, here zero. The second
    // call announces 0x04B1 even though only two payload bytes follow.
    EXPECT_EQ(FramePacket({}), Hex("4C 43 44 53 00 00 00 00"));
    EXPECT_EQ(FramePacket(Hex("01 02"), 0x04B1), Hex("4C 43 44 53 04 B1 00 00 01 02"));
    // 65535 is the largest size a 16-bit length field can hold, so one byte more must throw
    // length_error rather than wrap to zero.
    EXPECT_EQ(FramePacket(WireBytes(65535, 0)).size(), 8u + 65535u);
    EXPECT_THROW(FramePacket(WireBytes(65536, 0)), std::length_error);
}

// What the writer frames, cut into odd reads, comes out of the framing as the items that
// QueuedItem makes, and the interpreter's converter reads back the fields that were written.
TEST(QueuedItemTest, IsWhatTheFramingQueues) {
    // The first payload holds two records, a 12-byte Setup followed by a Rect. That layout is why
    // the rectangle is found CmdRecSize bytes into it further down.
    const WireBytes first = RecordWriter().Setup(320, 240, 1).Rect(1, 2, 300, 200, 0x3F, 7).Bytes();
    const WireBytes second = RecordWriter().Text(5, 6, 0x0C, 0x30, 0, Hex("41 42 43")).Bytes();
    WireBytes stream = FramePacket(first);
    const WireBytes next = FramePacket(second);
    stream.insert(stream.end(), next.begin(), next.end());

    // Seven-byte pieces are shorter than the eight-byte header, so each header and body spans
    // several reads. Each Announce that returns true makes one read notification to the queue.
    ChunkedStream source(stream, 7);
    PacketQueue queue;
    while (source.Announce()) {
        queue.ClientSocketRead(source);
    }
    std::vector<PacketItem> items;
    // The timer callback is ignored. Items are copied out so they can be compared after the drain
    // returns.
    queue.Drain([](bool) {}, [&](PacketItem& item) { items.push_back(item); });
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].bytes, QueuedItem(first).bytes);
    EXPECT_EQ(items[1].bytes, QueuedItem(second).bytes);

    // Skips the Setup record, which is CmdRecSize long, so the pointer lands on the Rect record.
    std::uint8_t* rect = items[0].payload().data() + CmdRecSize;
    // The queued bytes are still in wire order. Converting them in place lets ReadHost16 and
    // ReadHost32 return the values that were written: 300, 200 and a fill colour of 7, the Rect
    // call's last argument.
    SwapRectRec(std::span<std::uint8_t, RectRecSize>(rect, RectRecSize));
    EXPECT_EQ(ReadHost16(rect + offsetof(RectRec, x2)), 300);
    EXPECT_EQ(ReadHost16(rect + offsetof(RectRec, y2)), 200);
    EXPECT_EQ(ReadHost32(rect + offsetof(RectRec, fillColor)), 7u);
}

TEST(QueuedItemTest, KeepsWhatTheItemHoldsAndAnnouncesTheLengthGiven) {
    // 1300 is past the 1200-byte payload the queue accepts, yet QueuedItem still builds the item,
    // announcing 1300 and keeping the last payload byte.
    const PacketItem item = QueuedItem(WireBytes(1300, 0xAA), 1300);
    EXPECT_EQ(ReadHost16(item.bytes.data() + offsetof(PacketHeader, length)), 1300);
    EXPECT_EQ(item.bytes.back(), 0xAA);

    // The announced length of 2 is shorter than the four bytes given. The item still holds all
    // four, and the byte after them is zero.
    const PacketItem shorter = QueuedItem(Hex("01 02 03 04"), 2);
    EXPECT_EQ(ReadHost16(shorter.bytes.data() + offsetof(PacketHeader, length)), 2);
    EXPECT_EQ(shorter.bytes[PacketHeaderSize + 3], 0x04);
    EXPECT_EQ(shorter.bytes[PacketHeaderSize + 4], 0x00);
}

} // namespace
} // namespace pondrel
