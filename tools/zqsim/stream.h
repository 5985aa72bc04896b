#pragma once

// A recorded instrument stream (the files that tools/replay reads: the bytes as the instrument
// sends them on TCP), cut into the pieces that the TCP side sends one at a time. A piece is one
// packet as its header announces it; bytes that make no packet (a header without "LCDS", a
// packet cut off by the end of the file, fewer than 8 bytes at the end) go out together as one
// last piece, so that every byte of the file is sent exactly once per pass.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zqsim {

struct Stream {
    std::string bytes;
    // The end offset of each piece, in order; the first piece starts at 0.
    std::vector<std::size_t> ends;

    std::size_t Pieces() const { return ends.size(); }
    std::string_view Piece(std::size_t index) const;
    std::size_t LargestPiece() const;
};

Stream SplitStream(std::string bytes);

// Reads a stream file; throws std::runtime_error when it cannot.
Stream LoadStream(const std::string& path);

} // namespace zqsim
