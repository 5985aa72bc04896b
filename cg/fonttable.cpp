#include "cg/fonttable.h"

// The block that cg/fonts.S carries in from cg/fonts.bin; the assembler checks its size.
extern "C" const std::uint8_t pondrel_font_block[];

namespace pondrel {

namespace {

constexpr std::size_t SjisOffset = Font8x16Bytes;
constexpr std::size_t GbOffset = SjisOffset + FontSjisBytes;
constexpr std::size_t KsOffset = GbOffset + FontGbBytes;

} // namespace

std::span<const std::uint8_t> FontBlock() {
    return {pondrel_font_block, FontBlockBytes};
}
std::span<const std::uint8_t> Font8x16() {
    return {pondrel_font_block, Font8x16Bytes};
}
std::span<const std::uint8_t> FontSjis() {
    return {pondrel_font_block + SjisOffset, FontSjisBytes};
}
std::span<const std::uint8_t> FontGb() {
    return {pondrel_font_block + GbOffset, FontGbBytes};
}
std::span<const std::uint8_t> FontKs() {
    return {pondrel_font_block + KsOffset, FontKsBytes};
}

} // namespace pondrel
