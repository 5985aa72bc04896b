#pragma once

// What a client sends on the TCP link, cut into packets and records for the log. The program
// sends 20-byte messages (a header "LCDS" with length 12 and one record of the common 12-byte
// layout: setup reply, keep-alive, touch); each record becomes one line with its command code
// and its fields a, b and c. The client is not trusted: a header without "LCDS" or announcing
// more than the program's largest payload drops everything buffered, as the program's own
// framing does, and the next byte starts a new packet. At most one packet is held, so a client
// costs a fixed amount of memory whatever it sends, and the lines about garbage are capped.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zqsim {

class MessageReader {
public:
    static constexpr std::size_t HeaderSize = 8;
    static constexpr std::size_t LargestPayload = 1200;
    // Lines about dropped bytes per client; further drops are only counted.
    static constexpr int GarbageLines = 20;

    // Takes the bytes as they came; appends a line for each record (and each drop) that they
    // completed, without a trailing newline.
    void Take(std::string_view bytes, std::vector<std::string>& lines);

    // Bytes dropped so far, and records logged so far.
    std::uint64_t DroppedBytes() const { return dropped_; }
    std::uint64_t Records() const { return records_; }

private:
    void Drop(const std::string& why, std::vector<std::string>& lines);
    void Decode(std::string_view payload, std::vector<std::string>& lines);

    std::string buffer_;
    std::uint64_t dropped_ = 0;
    std::uint64_t records_ = 0;
    int garbageLines_ = 0;
};

} // namespace zqsim
