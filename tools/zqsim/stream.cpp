/*
 * Reads a recorded stream file whole and cuts it into pieces, keeping only each piece's end offset
 * next to the bytes. SplitStream walks the bytes from the front, taking one announced packet at a
 * time; Piece and LargestPiece derive views and sizes from those offsets.
 */
#include "tools/zqsim/stream.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace zqsim {

namespace {

constexpr std::size_t HeaderSize = 8;

} // namespace

std::string_view Stream::Piece(std::size_t index) const {
    // Piece 0 starts at 0; each later piece starts where the one before it ends.
    const std::size_t begin = index == 0 ? 0 : ends[index - 1];
    return std::string_view(bytes).substr(begin, ends[index] - begin);
}

std::size_t Stream::LargestPiece() const {
    std::size_t largest = 0;
    for (std::size_t i = 0; i < ends.size(); ++i) {
        largest = std::max(largest, Piece(i).size());
    }
    return largest;
}

Stream SplitStream(std::string bytes) {
    Stream stream;
    stream.bytes = std::move(bytes);
    const std::string_view all = stream.bytes;
    std::size_t at = 0;
    while (at < all.size()) {
        const std::string_view rest = all.substr(at);
        std::size_t size = rest.size();
        // Without a whole "LCDS" packet here, size stays at everything left, so the rest becomes
        // one last piece and the loop ends.
        if (rest.size() >= HeaderSize && rest.starts_with("LCDS")) {
            const auto high = static_cast<unsigned char>(rest[4]);
            const auto low = static_cast<unsigned char>(rest[5]);
            // Bytes 4 and 5 give the body length, high byte first: 0x01, 0x02 gives 8 + 258 = 266
            // bytes.
            const std::size_t total = HeaderSize + high * 256u + low;
            if (total <= rest.size()) {
                size = total;
            }
        }
        at += size;
        stream.ends.push_back(at);
    }
    return stream;
}

Stream LoadStream(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read the stream " + path);
    }
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Only bad() marks a failed read here; reaching the end of the file is expected.
    if (in.bad()) {
        throw std::runtime_error("cannot read the stream " + path);
    }
    return SplitStream(std::move(bytes));
}

} // namespace zqsim
