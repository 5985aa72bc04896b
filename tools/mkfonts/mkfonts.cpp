// mkfonts: builds the program's font block (cg/fonts.bin) from GNU Unifont's hex files.
//
//   mkfonts UNIFONT_JP_HEX UNIFONT_HEX OUT
//
// UNIFONT_JP_HEX (Japanese glyph forms) gives the single-byte table and the Shift-JIS table,
// UNIFONT_HEX the GB2312 and Hangul tables. Every double-byte code is mapped to Unicode with
// glibc's iconv through its code page (CP932, EUC-CN, EUC-KR). The fillers and the empty cells
// are fixed here, not taken from iconv: where the two disagree, the lists below hold, and the
// tool says so on standard error. It prints how many cells of each table hold a Unifont image, a
// filler or nothing, and fails when an image that must be there cannot be found.

#include "cg/cg.h"
#include "cg/fonttable.h"
#include "cg/krfont.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iconv.h>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using Cell = std::array<std::uint8_t, pondrel::WideCellBytes>;

// One Unifont glyph: 16 rows, 8 dots wide (one byte a row) or 16 (two bytes a row, left first).
struct HexGlyph {
    int width = 0;
    std::vector<std::uint8_t> bytes;
};

using HexFont = std::unordered_map<char32_t, HexGlyph>;

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// Reads lines "XXXX:HEX..." with 32 (8 dots wide) or 64 (16 dots wide) hex digits of bitmap.
// Lines of other widths are not glyphs of ours and are left out.
std::optional<HexFont> ReadHexFont(const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        std::cerr << "mkfonts: cannot open " << path << "\n";
        return std::nullopt;
    }
    HexFont font;
    std::string line;
    int lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        if (line.empty()) {
            continue;
        }
        const auto colon = line.find(':');
        const std::string bitmap = colon == std::string::npos ? "" : line.substr(colon + 1);
        if (colon == std::string::npos || colon == 0 || colon > 6 ||
            (bitmap.size() != 32 && bitmap.size() != 64)) {
            std::cerr << "mkfonts: " << path << ":" << lineNumber << ": not a glyph line\n";
            return std::nullopt;
        }
        char32_t codePoint = 0;
        for (std::size_t i = 0; i < colon; ++i) {
            const int digit = HexDigit(line[i]);
            if (digit < 0) {
                std::cerr << "mkfonts: " << path << ":" << lineNumber << ": bad code point\n";
                return std::nullopt;
            }
            codePoint = codePoint * 16 + static_cast<char32_t>(digit);
        }
        HexGlyph glyph;
        glyph.width = bitmap.size() == 32 ? 8 : 16;
        for (std::size_t i = 0; i < bitmap.size(); i += 2) {
            const int high = HexDigit(bitmap[i]);
            const int low = HexDigit(bitmap[i + 1]);
            if (high < 0 || low < 0) {
                std::cerr << "mkfonts: " << path << ":" << lineNumber << ": bad bitmap\n";
                return std::nullopt;
            }
            glyph.bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
        }
        font[codePoint] = std::move(glyph);
    }
    return font;
}

// One code page's decoder: a byte sequence to the single Unicode character it stands for.
class Decoder {
public:
    explicit Decoder(const char* codePage)
        : name_(codePage), cd_(iconv_open("UTF-32LE", codePage)) {}
    ~Decoder() {
        if (Valid()) {
            iconv_close(cd_);
        }
    }
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    bool Valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    const char* Name() const { return name_; }

    // The character, or nothing when the code page assigns none or the bytes make more or less
    // than exactly one character.
    std::optional<char32_t> Decode(std::uint32_t code, int length) {
        std::array<char, 2> in{};
        if (length == 2) {
            in[0] = static_cast<char>(code >> 8);
            in[1] = static_cast<char>(code & 0xFF);
        } else {
            in[0] = static_cast<char>(code);
        }
        std::array<std::uint8_t, 16> out{};
        char* inPtr = in.data();
        std::size_t inLeft = static_cast<std::size_t>(length);
        char* outPtr = reinterpret_cast<char*>(out.data());
        std::size_t outLeft = out.size();
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        const std::size_t done = iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft);
        const std::size_t flushed = iconv(cd_, nullptr, nullptr, &outPtr, &outLeft);
        if (done == static_cast<std::size_t>(-1) || flushed == static_cast<std::size_t>(-1) ||
            inLeft != 0 || out.size() - outLeft != 4) {
            return std::nullopt;
        }
        const char32_t c = static_cast<char32_t>(out[0]) | static_cast<char32_t>(out[1]) << 8 |
                           static_cast<char32_t>(out[2]) << 16 |
                           static_cast<char32_t>(out[3]) << 24;
        return c;
    }

private:
    const char* name_;
    iconv_t cd_;
};

// A 16x16 cell from a Unifont glyph; an 8-dot glyph is centred, 4 dots in from the left.
// Rows are little-endian words with bit 15 the leftmost dot.
Cell WideCell(const HexGlyph& glyph) {
    Cell cell{};
    for (int row = 0; row < 16; ++row) {
        std::uint16_t word = 0;
        if (glyph.width == 16) {
            word = static_cast<std::uint16_t>(glyph.bytes[2 * row] << 8 | glyph.bytes[2 * row + 1]);
        } else {
            word = static_cast<std::uint16_t>(glyph.bytes[row] << 4);
        }
        cell[2 * row] = static_cast<std::uint8_t>(word & 0xFF);
        cell[2 * row + 1] = static_cast<std::uint8_t>(word >> 8);
    }
    return cell;
}

// The filler of a double-byte code without a character: a 4x4 square in rows 4-7, columns 7-10.
Cell WideFiller() {
    Cell cell{};
    for (int row = 4; row <= 7; ++row) {
        const std::uint16_t word = 0x01E0;
        cell[2 * row] = static_cast<std::uint8_t>(word & 0xFF);
        cell[2 * row + 1] = static_cast<std::uint8_t>(word >> 8);
    }
    return cell;
}

// The filler of a single byte without a character: a 2x2 block in rows 7-8, columns 2-3.
std::array<std::uint8_t, pondrel::Font8x16CellBytes> NarrowFiller() {
    std::array<std::uint8_t, pondrel::Font8x16CellBytes> cell{};
    cell[7] = 0x30;
    cell[8] = 0x30;
    return cell;
}

struct CodeRange {
    std::uint32_t first;
    std::uint32_t last;
};

// The Shift-JIS pairs to which code page 932 assigns nothing; each range counts only the pairs
// that IsSjis accepts.
constexpr CodeRange SjisUnassigned[] = {
    {0x81AD, 0x81B7}, {0x81C0, 0x81C7}, {0x81CF, 0x81D9}, {0x81E9, 0x81EF}, {0x81F8, 0x81FB},
    {0x8240, 0x824E}, {0x8259, 0x825F}, {0x827A, 0x8280}, {0x829B, 0x829E}, {0x82F2, 0x82FC},
    {0x8397, 0x839E}, {0x83B7, 0x83BE}, {0x83D7, 0x83FC}, {0x8461, 0x846F}, {0x8492, 0x849E},
    {0x84BF, 0x86FC}, {0x875E, 0x875E}, {0x8776, 0x877D}, {0x879D, 0x889E}, {0x9873, 0x989E},
    {0xEAA5, 0xECFC}, {0xEEED, 0xEEEE}, {0xEF40, 0xEFFC},
};
constexpr std::size_t SjisUnassignedCount = 1500;

// GB2312 codes whose cells stay empty although GB2312 assigns them.
constexpr CodeRange GbForcedEmpty[] = {{0xA1A1, 0xA1A1}, {0xA9AA, 0xA9AF}};

// Codes outside GB2312 that may carry an image; they get one where code page 936 assigns a
// character that Unifont draws, and stay empty otherwise.
constexpr CodeRange GbExtras[] = {
    {0xA2F0, 0xA2F0}, {0xA2FD, 0xA2FD}, {0xA8BB, 0xA8C0}, {0xAAA1, 0xAAFE}, {0xABA1, 0xABFE},
    {0xADA1, 0xADFE}, {0xACA1, 0xACC2}, {0xACC4, 0xACDA}, {0xACDC, 0xACF9}, {0xAEA1, 0xAEBE},
    {0xAED2, 0xAED6}, {0xAEDC, 0xAEED}, {0xF8A1, 0xF8FE}, {0xF9A1, 0xF9DE}, {0xF9E0, 0xF9E0},
    {0xF9F1, 0xF9F3}, {0xF9F8, 0xF9F8},
};

template <std::size_t N>
bool InRanges(const CodeRange (&ranges)[N], std::uint32_t code) {
    for (const CodeRange& range : ranges) {
        if (code >= range.first && code <= range.last) {
            return true;
        }
    }
    return false;
}

struct Counts {
    int images = 0;
    int fillers = 0;
    int empty = 0;
};

// Collects codes of one kind of disagreement and prints them as runs.
class CodeList {
public:
    explicit CodeList(std::string what) : what_(std::move(what)) {}
    void Add(std::uint32_t code) { codes_.push_back(code); }
    bool Empty() const { return codes_.empty(); }
    void Print() const {
        if (codes_.empty()) {
            return;
        }
        std::ostringstream text;
        text << std::hex << std::uppercase;
        for (std::size_t i = 0; i < codes_.size();) {
            std::size_t j = i;
            while (j + 1 < codes_.size() && codes_[j + 1] == codes_[j] + 1) {
                ++j;
            }
            text << " 0x" << codes_[i];
            if (j > i) {
                text << "-0x" << codes_[j];
            }
            i = j + 1;
        }
        std::cerr << "mkfonts: " << what_ << " (" << codes_.size() << "):" << text.str() << "\n";
    }

private:
    std::string what_;
    std::vector<std::uint32_t> codes_;
};

void PrintCounts(const char* table, const Counts& counts) {
    std::cout << table << ": " << counts.images << " images, " << counts.fillers << " fillers, "
              << counts.empty << " empty\n";
}

void PutCell(std::vector<std::uint8_t>& table, std::size_t index, const Cell& cell) {
    std::copy(cell.begin(), cell.end(), table.begin() + static_cast<std::ptrdiff_t>(index * 32));
}

bool BuildFont8x16(const HexFont& jp, Decoder& cp932, std::vector<std::uint8_t>& table,
                   Counts& counts) {
    table.assign(pondrel::Font8x16Bytes, 0);
    bool ok = true;
    CodeList katakanaMismatch("single bytes where CP932 differs from JIS X 0201 katakana");
    for (int byte = 0; byte < 256; ++byte) {
        std::optional<char32_t> codePoint;
        if (byte >= 0x21 && byte <= 0x7E) {
            codePoint = byte == 0x5C ? U'\u00A5' : static_cast<char32_t>(byte);
        } else if (byte >= 0xA1 && byte <= 0xDF && byte != 0xA5) {
            codePoint = static_cast<char32_t>(0xFF61 + (byte - 0xA1));
            if (cp932.Decode(static_cast<std::uint32_t>(byte), 1) != codePoint) {
                katakanaMismatch.Add(static_cast<std::uint32_t>(byte));
            }
        }
        auto* cell = table.data() + byte * pondrel::Font8x16CellBytes;
        if (byte == 0x20) {
            ++counts.empty;
        } else if (!codePoint) {
            const auto filler = NarrowFiller();
            std::copy(filler.begin(), filler.end(), cell);
            ++counts.fillers;
        } else {
            const auto found = jp.find(*codePoint);
            if (found == jp.end() || found->second.width != 8) {
                std::cerr << "mkfonts: no 8-dot Unifont glyph for U+" << std::hex
                          << static_cast<std::uint32_t>(*codePoint) << std::dec << "\n";
                ok = false;
                continue;
            }
            std::copy(found->second.bytes.begin(), found->second.bytes.end(), cell);
            ++counts.images;
        }
    }
    katakanaMismatch.Print();
    return ok;
}

bool BuildFontSjis(const HexFont& jp, Decoder& cp932, std::vector<std::uint8_t>& table,
                   Counts& counts) {
    table.assign(pondrel::FontSjisBytes, 0);
    bool ok = true;
    std::size_t unassigned = 0;
    CodeList listedButMapped("CP932 codes listed as unassigned that iconv maps (filler kept)");
    CodeList unlistedUnmapped("CP932 codes that iconv leaves unassigned but the list does not");
    CodeList noGlyph("CP932 codes whose character Unifont does not draw");
    for (std::uint32_t code = 0; code <= 0xFFFF; ++code) {
        const auto b0 = static_cast<std::uint8_t>(code >> 8);
        const auto b1 = static_cast<std::uint8_t>(code & 0xFF);
        if (!pondrel::IsSjis(b0, b1)) {
            continue;
        }
        const auto index = static_cast<std::size_t>(pondrel::SjisIndex(code));
        const std::optional<char32_t> codePoint = cp932.Decode(code, 2);
        if (InRanges(SjisUnassigned, code)) {
            ++unassigned;
            if (codePoint) {
                listedButMapped.Add(code);
            }
            PutCell(table, index, WideFiller());
            ++counts.fillers;
            continue;
        }
        if (code == 0x8140) {
            ++counts.empty;
            continue;
        }
        if (!codePoint) {
            unlistedUnmapped.Add(code);
            ok = false;
            continue;
        }
        const auto found = jp.find(*codePoint);
        if (found == jp.end()) {
            noGlyph.Add(code);
            ok = false;
            continue;
        }
        PutCell(table, index, WideCell(found->second));
        ++counts.images;
    }
    // The cells of pairs that IsSjis rejects are empty and never read.
    counts.empty +=
        static_cast<int>(pondrel::FontSjisCells) - counts.images - counts.fillers - counts.empty;
    listedButMapped.Print();
    unlistedUnmapped.Print();
    noGlyph.Print();
    if (unassigned != SjisUnassignedCount) {
        std::cerr << "mkfonts: the unassigned list covers " << unassigned << " pairs, not "
                  << SjisUnassignedCount << "\n";
        ok = false;
    }
    return ok;
}

bool BuildFontGb(const HexFont& font, Decoder& eucCn, Decoder& cp936,
                 std::vector<std::uint8_t>& table, Counts& counts) {
    table.assign(pondrel::FontGbBytes, 0);
    bool ok = true;
    CodeList noGlyph("GB2312 codes whose character Unifont does not draw");
    CodeList extrasDrawn("codes outside GB2312 drawn from code page 936");
    CodeList extrasMapped("codes outside GB2312 that EUC-CN maps");
    for (std::size_t index = 0; index < pondrel::FontGbCells; ++index) {
        const auto code =
            static_cast<std::uint32_t>((0xA1 + index / 94) << 8 | (0xA1 + index % 94));
        std::optional<char32_t> codePoint = eucCn.Decode(code, 2);
        if (InRanges(GbForcedEmpty, code)) {
            ++counts.empty;
            continue;
        }
        if (InRanges(GbExtras, code)) {
            if (codePoint) {
                extrasMapped.Add(code);
            }
            codePoint = cp936.Decode(code, 2);
            // Code page 936 gives its user-defined area as private-use characters, which Unifont
            // does not draw; those cells stay empty.
            const auto found = codePoint ? font.find(*codePoint) : font.end();
            if (found == font.end() || (*codePoint >= 0xE000 && *codePoint <= 0xF8FF)) {
                ++counts.empty;
                continue;
            }
            extrasDrawn.Add(code);
            PutCell(table, index, WideCell(found->second));
            ++counts.images;
            continue;
        }
        if (!codePoint) {
            ++counts.empty;
            continue;
        }
        const auto found = font.find(*codePoint);
        if (found == font.end()) {
            noGlyph.Add(code);
            ok = false;
            continue;
        }
        PutCell(table, index, WideCell(found->second));
        ++counts.images;
    }
    noGlyph.Print();
    extrasMapped.Print();
    extrasDrawn.Print();
    return ok;
}

bool BuildFontKs(const HexFont& font, Decoder& eucKr, std::vector<std::uint8_t>& table,
                 Counts& counts) {
    table.assign(pondrel::FontKsBytes, 0);
    bool ok = true;
    CodeList notHangul("KS X 1001 codes that are not Hangul syllables or lack a glyph");
    for (std::size_t index = 0; index < pondrel::FontKsCells; ++index) {
        const auto code = static_cast<std::uint32_t>(0xB0A1 + index);
        const auto b0 = static_cast<std::uint8_t>(code >> 8);
        const auto b1 = static_cast<std::uint8_t>(code & 0xFF);
        if (!pondrel::IsKs(b0, b1)) {
            ++counts.empty;
            continue;
        }
        const std::optional<char32_t> codePoint = eucKr.Decode(code, 2);
        const auto found = codePoint ? font.find(*codePoint) : font.end();
        if (!codePoint || *codePoint < 0xAC00 || *codePoint > 0xD7A3 || found == font.end()) {
            notHangul.Add(code);
            ok = false;
            continue;
        }
        PutCell(table, index, WideCell(found->second));
        ++counts.images;
    }
    notHangul.Print();
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: mkfonts UNIFONT_JP_HEX UNIFONT_HEX OUT\n";
        return 2;
    }
    const auto jp = ReadHexFont(argv[1]);
    const auto unifont = ReadHexFont(argv[2]);
    if (!jp || !unifont) {
        return 1;
    }
    Decoder cp932("CP932");
    Decoder eucCn("EUC-CN");
    Decoder cp936("CP936");
    Decoder eucKr("EUC-KR");
    for (const Decoder* decoder : {&cp932, &eucCn, &cp936, &eucKr}) {
        if (!decoder->Valid()) {
            std::cerr << "mkfonts: iconv has no " << decoder->Name() << "\n";
            return 1;
        }
    }

    std::vector<std::uint8_t> font8x16, fontSjis, fontGb, fontKs;
    Counts counts8x16, countsSjis, countsGb, countsKs;
    bool ok = BuildFont8x16(*jp, cp932, font8x16, counts8x16);
    ok = BuildFontSjis(*jp, cp932, fontSjis, countsSjis) && ok;
    ok = BuildFontGb(*unifont, eucCn, cp936, fontGb, countsGb) && ok;
    ok = BuildFontKs(*unifont, eucKr, fontKs, countsKs) && ok;
    PrintCounts("Font8x16", counts8x16);
    PrintCounts("FontSjis", countsSjis);
    PrintCounts("FontGb", countsGb);
    PrintCounts("FontKs", countsKs);
    if (!ok) {
        std::cerr << "mkfonts: not written\n";
        return 1;
    }

    std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
    for (const auto* table : {&font8x16, &fontSjis, &fontGb, &fontKs}) {
        out.write(reinterpret_cast<const char*>(table->data()),
                  static_cast<std::streamsize>(table->size()));
    }
    out.close();
    if (!out) {
        std::cerr << "mkfonts: cannot write " << argv[3] << "\n";
        return 1;
    }
    return 0;
}
