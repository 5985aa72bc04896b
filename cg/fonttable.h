#pragma once

// The four read-only font tables, built into the program from cg/fonts.bin (no file is read at
// run time). Cells are in the formats of GlyphRec::Rows:
//   Font8x16  256 cells of 16 bytes (8x16), cell = byte value                       4096 bytes
//   FontSjis  12288 cells of 32 bytes (16x16), cell = SjisIndex(code)             393216 bytes
//   FontGb    8363 cells of 32 bytes, cell = (b0 - 0xA1) * 94 + (b1 - 0xA1)       267616 bytes
//   FontKs    6238 cells of 32 bytes, cell = code - 0xB0A1                        199616 bytes

#include <cstddef>
#include <cstdint>
#include <span>

namespace pondrel {

inline constexpr std::size_t Font8x16Cells = 256;
inline constexpr std::size_t FontSjisCells = 12288;
inline constexpr std::size_t FontGbCells = 8363;
inline constexpr std::size_t FontKsCells = 6238;
inline constexpr std::size_t Font8x16CellBytes = 16;
inline constexpr std::size_t WideCellBytes = 32;

inline constexpr std::size_t Font8x16Bytes = Font8x16Cells * Font8x16CellBytes;
inline constexpr std::size_t FontSjisBytes = FontSjisCells * WideCellBytes;
inline constexpr std::size_t FontGbBytes = FontGbCells * WideCellBytes;
inline constexpr std::size_t FontKsBytes = FontKsCells * WideCellBytes;
inline constexpr std::size_t FontBlockBytes =
    Font8x16Bytes + FontSjisBytes + FontGbBytes + FontKsBytes;
static_assert(FontBlockBytes == 864544);

std::span<const std::uint8_t> Font8x16();
std::span<const std::uint8_t> FontSjis();
std::span<const std::uint8_t> FontGb();
std::span<const std::uint8_t> FontKs();

// The whole block as built in, for checking its size against the tables it is cut into.
std::span<const std::uint8_t> FontBlock();

} // namespace pondrel
