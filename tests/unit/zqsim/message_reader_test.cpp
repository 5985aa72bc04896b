// What a client sends, as the log shows it: each record decoded, and garbage dropped as the
// program's own framing drops it, at a bounded cost.
#include "tests/support/case_name.h"
#include "tools/zqsim/message_reader.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace zqsim {
namespace {

using namespace std::string_literals;

// Each int becomes one char holding its low byte, so the tables below can list bytes above 0x7F
// without string escapes.
std::string Bytes(const std::vector<int>& values) {
    std::string bytes;
    for (const int value : values) {
        bytes += static_cast<char>(value);
    }
    return bytes;
}

// The program's three messages, byte for byte.
const std::string kTouch = Bytes({0x4C, 0x43, 0x44, 0x53, 0x00, 0x0C, 0x00, 0x00, 0x10, 0x02,
                                  0x00, 0x64, 0x00, 0x32, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
const std::string kKeepAlive = Bytes({0x4C, 0x43, 0x44, 0x53, 0x00, 0x0C, 0x00, 0x00, 0x10, 0x07,
                                      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
const std::string kSetupReplyBwNoTimeout =
    Bytes({0x4C, 0x43, 0x44, 0x53, 0x00, 0x0C, 0x00, 0x00, 0x10, 0x00,
           0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF});

// The log lines expected for kTouch, kKeepAlive and kSetupReplyBwNoTimeout; the rows compare whole
// lines, so any change in the reader's wording fails here.
const char kTouchLine[] = "received touch 0x1002 a 100 b 50 c 0";
const char kKeepAliveLine[] = "received keep-alive 0x1007 a 0 b 0 c 0";
const char kSetupLine[] = "received setup-reply 0x1000 a 65535 b 0 c 4294967295";

// One row: the bytes a client sends and the lines the reader must log for them, in order.
struct ReadCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
};

class MessageReaderTest : public ::testing::TestWithParam<ReadCase> {};

// Each row is fed in slices of 1, 7 and 4096 bytes, so headers and records cut across reads must
// give the same lines as one whole read; a fresh reader for each size keeps one size's leftovers
// out of the next.
TEST_P(MessageReaderTest, LogsWhatCameWhateverTheReadSizes) {
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
        SCOPED_TRACE("reads of " + std::to_string(chunk));
        MessageReader reader;
        std::vector<std::string> lines;
        const std::string& bytes = GetParam().bytes;
        // substr clamps the last slice to what remains: the 60-byte first row read 7 at a time
        // ends with a 4-byte slice.
        for (std::size_t at = 0; at < bytes.size(); at += chunk) {
            reader.Take(std::string_view(bytes).substr(at, chunk), lines);
        }
        EXPECT_EQ(lines, GetParam().lines);
    }
}

// Each row sends a following valid message after its malformed part, so the expected last line
// shows the reader back in step.
const ReadCase kReadCases[] = {
    {"TheProgramsMessages",
     kSetupReplyBwNoTimeout + kKeepAlive + kTouch,
     {kSetupLine, kKeepAliveLine, kTouchLine}},
    {"TwoRecordsInOnePacket",
     "LCDS\0\x18\0\0"s + kTouch.substr(8) + kKeepAlive.substr(8),
     {kTouchLine, kKeepAliveLine}},
    {"EmptyPacket", "LCDS\0\0\0\0"s + kTouch, {"received an empty packet", kTouchLine}},
    {"BadMagicThenAMessage",
     "lcds\0\x0C\0\0"s + kKeepAlive,
     {"dropped header without LCDS: lcds\\x00\\x0c\\x00\\x00", kKeepAliveLine}},
    // The announced payload is never awaited: the next bytes start a new packet.
    {"OversizedHeader",
     "LCDS\x04\xB1\0\0"s + kTouch,
     {"dropped header announcing 1201 payload bytes: LCDS\\x04\\xb1\\x00\\x00", kTouchLine}},
    {"LargestPayloadIsAwaited",
     "LCDS\x04\xB0\0\0"s + std::string(1200, '\0') + kTouch,
     {"received 1200 bytes that are no message, from 0x0000: "
      "\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00",
      kTouchLine}},
    {"RecordOfAnotherLayoutEndsThePacket",
     "LCDS\0\x1C\0\0"s + kTouch.substr(8) + "\x10\x03" + std::string(14, '\x01'),
     {kTouchLine,
      "received 16 bytes that are no message, from 0x1003: "
      "\\x10\\x03\\x01\\x01\\x01\\x01\\x01\\x01\\x01\\x01\\x01\\x01\\x01\\x01\\x01\\x01"}},
    {"ShortRecord",
     "LCDS\0\x05\0\0\x10\x02\0\0\0"s,
     {"received 5 bytes that are no message, from 0x1002: \\x10\\x02\\x00\\x00\\x00"}},
    {"IncompleteMessageWaits", kTouch.substr(0, 19), {}},
};
INSTANTIATE_TEST_SUITE_P(Rows, MessageReaderTest, ::testing::ValuesIn(kReadCases),
                         pondrel::testing::CaseName{});

// One MiB of 'x' carries no LCDS magic at all; a real message after it must still be found, while
// the garbage gives at most GarbageLines lines.
TEST(MessageReaderFloodTest, GarbageCostsABoundedBufferAndCappedLines) {
    MessageReader reader;
    std::vector<std::string> lines;
    const std::string garbage(1 << 20, 'x');
    reader.Take(garbage, lines);
    reader.Take(kTouch, lines);
    // GarbageLines lines for the garbage plus the touch line: more means the cap failed, fewer
    // means a drop went unlogged.
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(MessageReader::GarbageLines) + 1);
    // As in the BadMagicThenAMessage row, a dropped header shows its eight bytes; the last logged
    // drop adds the note that later ones are only counted.
    EXPECT_EQ(lines[MessageReader::GarbageLines - 1],
              "dropped header without LCDS: xxxxxxxx (further drops only counted)");
    EXPECT_EQ(lines.back(), kTouchLine);
    // All 2^20 garbage bytes are counted, so counting goes on after logging stops.
    EXPECT_EQ(reader.DroppedBytes(), garbage.size());
    // Only the touch counts as a record; the garbage adds none.
    EXPECT_EQ(reader.Records(), 1u);
}

} // namespace
} // namespace zqsim
