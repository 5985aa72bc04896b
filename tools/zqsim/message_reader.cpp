/*
 * Cuts a TCP client's bytes into packets, each an 8-byte header ("LCDS" and a big-endian payload
 * length at offset 4) followed by the payload, and turns each packet's 12-byte records into log
 * lines. Take appends only up to the end of the current header or packet, so the buffer never
 * holds more than HeaderSize plus LargestPayload bytes. A bad header goes to Drop and a complete
 * packet to Decode. The counters and the garbage-line cap last across calls.
 */
#include "tools/zqsim/message_reader.h"

#include "base/byte_reader.h"
#include "tools/zqsim/log.h"

#include <algorithm>
#include <cstdio>

namespace zqsim {

namespace {

constexpr std::size_t RecordSize = 12; // command, a, b, reserved, c
constexpr std::size_t GarbageShown = 16;

// The wire's numbers are big-endian; the callers have the whole field in hand.
std::uint32_t Big(std::string_view bytes, std::size_t at, std::size_t size) {
    // value_or(0) turns a read past the end of the bytes into 0.
    const std::span<const std::uint8_t> span(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                             bytes.size());
    return static_cast<std::uint32_t>(
        pondrel::ReadUnsigned(span, at, size, pondrel::ByteOrder::BigEndian).value_or(0));
}

const char* Name(std::uint32_t command) {
    switch (command) {
    case 0x1000:
        return "setup-reply";
    case 0x1001:
        return "clear";
    case 0x1002:
        return "touch";
    case 0x1007:
        return "keep-alive";
    default:
        return nullptr;
    }
}

// For example, Hex(0x1002, 4) gives "0x1002"; the 16-byte buffer holds "0x" with up to eight
// digits and the terminating zero.
std::string Hex(std::uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*x", digits, value);
    return text;
}

} // namespace

void MessageReader::Take(std::string_view bytes, std::vector<std::string>& lines) {
    while (!bytes.empty()) {
        // Never more than one packet's worth: the header first, then what it announces.
        std::size_t wanted = HeaderSize;
        if (buffer_.size() >= HeaderSize) {
            wanted += Big(buffer_, 4, 2);
        }
        const std::size_t take = std::min(bytes.size(), wanted - buffer_.size());
        buffer_.append(bytes.substr(0, take));
        bytes.remove_prefix(take);
        // The header is checked exactly once, at the moment it becomes complete.
        if (buffer_.size() == HeaderSize) {
            if (!buffer_.starts_with("LCDS")) {
                Drop("without LCDS", lines);
                continue;
            }
            if (Big(buffer_, 4, 2) > LargestPayload) {
                Drop("announcing " + std::to_string(Big(buffer_, 4, 2)) + " payload bytes", lines);
                continue;
            }
        }
        // A zero-length payload completes the packet at 8 bytes, and Decode logs it as empty.
        if (buffer_.size() >= HeaderSize && buffer_.size() == HeaderSize + Big(buffer_, 4, 2)) {
            Decode(std::string_view(buffer_).substr(HeaderSize), lines);
            buffer_.clear();
        }
    }
}

void MessageReader::Drop(const std::string& why, std::vector<std::string>& lines) {
    // Drop is called only on a complete header, so each drop counts those 8 bytes.
    dropped_ += buffer_.size();
    if (garbageLines_ < GarbageLines) {
        ++garbageLines_;
        lines.push_back("dropped header " + why + ": " +
                        Printable(buffer_.substr(0, GarbageShown)) +
                        (garbageLines_ == GarbageLines ? " (further drops only counted)" : ""));
    }
    buffer_.clear();
}

void MessageReader::Decode(std::string_view payload, std::vector<std::string>& lines) {
    if (payload.empty()) {
        lines.push_back("received an empty packet");
        return;
    }
    while (payload.size() >= RecordSize) {
        // Layout: command at offset 0 (2 bytes), a at 2, b at 4 (2 bytes each), c at 8 (4 bytes);
        // bytes 6 and 7 are not read. Decoding stops at the first unknown command.
        const std::uint32_t command = Big(payload, 0, 2);
        const char* name = Name(command);
        if (name == nullptr) {
            break;
        }
        ++records_;
        lines.push_back("received " + std::string(name) + " " + Hex(command, 4) + " a " +
                        std::to_string(Big(payload, 2, 2)) + " b " +
                        std::to_string(Big(payload, 4, 2)) + " c " +
                        std::to_string(Big(payload, 8, 4)));
        payload.remove_prefix(RecordSize);
    }
    if (!payload.empty()) {
        // Records of other layouts have lengths of their own; the rest cannot be walked.
        lines.push_back("received " + std::to_string(payload.size()) +
                        " bytes that are no message, from " +
                        Hex(Big(payload, 0, std::min<std::size_t>(2, payload.size())), 4) + ": " +
                        Printable(std::string(payload.substr(0, GarbageShown))));
    }
}

} // namespace zqsim
