// What a client sends, as the log shows it: each record decoded, and garbage dropped as the
// program's own framing drops it, at a bounded cost.
#include "link/messages.h"
#include "tests/support/case_name.h"
#include "tests/support/wire.h"
#include "tools/zqsim/message_reader.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace zqsim {
namespace {

using namespace std::string_literals;

using pondrel::testing::Wire;

// Wire gives each message as it travels: an 8-byte LCDS header and then the record. The rows below
// reuse the record alone through substr(8).
const std::string Touch = Wire(pondrel::BuildTouch(100, 50));
const std::string KeepAlive = Wire(pondrel::BuildKeepAlive());
const std::string SetupReplyBwNoTimeout = Wire(
    pondrel::BuildSetupReply(pondrel::MonochromeSwitch::Present, pondrel::TimeoutSwitch::Disabled));

const char TouchLine[] = "received touch 0x1002 a 100 b 50 c 0";
const char KeepAliveLine[] = "received keep-alive 0x1007 a 0 b 0 c 0";
const char SetupLine[] = "received setup-reply 0x1000 a 65535 b 0 c 4294967295";

struct ReadCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
};

class MessageReaderTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(MessageReaderTest, LogsWhatCameWhateverTheReadSizes) {
    // Single bytes split every header and record across Take calls, 7 cuts them at odd places, and
    // 4096 hands most rows over whole. The lines must come out the same each time, and a fresh
    // reader per size carries no state between them.
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
        SCOPED_TRACE("reads of " + std::to_string(chunk));
        MessageReader reader;
        std::vector<std::string> lines;
        const std::string& bytes = GetParam().bytes;
        for (std::size_t at = 0; at < bytes.size(); at += chunk) {
            // substr clamps the last chunk to whatever remains.
            reader.Take(std::string_view(bytes).substr(at, chunk), lines);
        }
        EXPECT_EQ(lines, GetParam().lines);
    }
}

// The header's length is two bytes, high byte first: \x04\xB0 is 4 * 256 + 176 = 1200, the largest
// payload still awaited, while \x04\xB1, 1201, is dropped at once. In TwoRecordsInOnePacket, 0x18
// = 24 covers two 12-byte records. In RecordOfAnotherLayout, 0x1C = 28 is that 12-byte record plus
// 16 bytes starting 0x1003, which end the packet as one undecoded line. IncompleteMessageWaits
// stops one byte short of the 20-byte touch, so nothing is logged yet.
const ReadCase ReadCases[] = {
    {"TheProgramsMessages",
     SetupReplyBwNoTimeout + KeepAlive + Touch,
     {SetupLine, KeepAliveLine, TouchLine}},
    {"TwoRecordsInOnePacket",
     "LCDS\0\x18\0\0"s + Touch.substr(8) + KeepAlive.substr(8),
     {TouchLine, KeepAliveLine}},
    {"EmptyPacket", "LCDS\0\0\0\0"s + Touch, {"received an empty packet", TouchLine}},
    {"BadMagicThenAMessage",
     "lcds\0\x0C\0\0"s + KeepAlive,
     {"dropped header without LCDS: lcds\\x00\\x0c\\x00\\x00", KeepAliveLine}},
    // The announced payload is never awaited: the next bytes start a new packet.
    {"OversizedHeader",
     "LCDS\x04\xB1\0\0"s + Touch,
     {"dropped header announcing 1201 payload bytes: LCDS\\x04\\xb1\\x00\\x00", TouchLine}},
    {"LargestPayloadIsAwaited",
     "LCDS\x04\xB0\0\0"s + std::string(1200, '\0') + Touch,
     {"received 1200 bytes that are no message, from 0x0000: "
      "\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00",
      TouchLine}},
    {"RecordOfAnotherLayoutEndsThePacket",
     "LCDS\0\x1C\0\0"s + Touch.substr(8) + "\x10\x03" + std::string(14, '\x01'),
     {TouchLine,
      "received 16 bytes that are no message, from 0x1003: "
      "\\x10\\x03\\x01\\x01\\x01\\x01\\x01\\x01\\x01\\x01\\x01\\x01\\x01\\x01\\x01\\x01"}},
    {"ShortRecord",
     "LCDS\0\x05\0\0\x10\x02\0\0\0"s,
     {"received 5 bytes that are no message, from 0x1002: \\x10\\x02\\x00\\x00\\x00"}},
    {"IncompleteMessageWaits", Touch.substr(0, 19), {}},
};
INSTANTIATE_TEST_SUITE_P(Rows, MessageReaderTest, ::testing::ValuesIn(ReadCases),
                         pondrel::testing::CaseName{});

// A mebibyte of 'x' holds no LCDS header, so it is dropped header by header. Only the first
// GarbageLines drops get a line, the last one marked as such, while DroppedBytes still counts
// every byte. The touch after it must then decode as the only record.
TEST(MessageReaderFloodTest, GarbageCostsABoundedBufferAndCappedLines) {
    MessageReader reader;
    std::vector<std::string> lines;
    const std::string garbage(1 << 20, 'x');
    reader.Take(garbage, lines);
    reader.Take(Touch, lines);
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(MessageReader::GarbageLines) + 1);
    EXPECT_EQ(lines[MessageReader::GarbageLines - 1],
              "dropped header without LCDS: xxxxxxxx (further drops only counted)");
    EXPECT_EQ(lines.back(), TouchLine);
    EXPECT_EQ(reader.DroppedBytes(), garbage.size());
    EXPECT_EQ(reader.Records(), 1u);
}

} // namespace
} // namespace zqsim
