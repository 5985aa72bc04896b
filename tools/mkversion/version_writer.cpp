/*
 * Turns a small sectioned text description into a VS_VERSIONINFO resource tree and writes it as
 * little-endian bytes. ParseVersionDescription reads [fixed], [translation] and [strings NAME]
 * sections line by line into a VersionDescription. BuildVersionInfo then makes a VersionNode tree
 * from it: the fixed file info is the root's value, with a StringFileInfo branch holding one table
 * per strings section and a VarFileInfo branch holding the translations. SerializeVersionNode
 * writes that tree recursively. Utf8ToUtf16 converts the keys and texts and rejects malformed
 * UTF-8 instead of replacing it.
 */
#include "tools/mkversion/version_writer.h"

#include <charconv>

namespace pondrel {
namespace {

// Low byte first, so every field comes out little-endian; for example, 0x1234 appends 0x34 then
// 0x12.
void Put16(std::vector<std::uint8_t>& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    Put16(out, static_cast<std::uint16_t>(value & 0xFFFF));
    Put16(out, static_cast<std::uint16_t>(value >> 16));
}

// Pads relative to the start of this vector. Each child is serialized into its own vector and then
// inserted at a 4-byte-aligned offset of its parent, so this also aligns relative to the whole
// block.
void PadTo4(std::vector<std::uint8_t>& out) {
    while (out.size() % 4 != 0) {
        out.push_back(0);
    }
}

// An all-blank text gives an empty view; stripping '\r' makes CRLF lines behave like LF ones.
std::string_view Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// Accepts decimal or 0x/0X hex with no sign. The whole text must be consumed and the value must be
// at most limit. Empty text fails, "0x" alone is read as decimal and fails at the 'x', and values
// past 32 bits fail as out of range.
bool ParseNumber(std::string_view text, std::uint32_t limit, std::uint32_t& value) {
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return result.ec == std::errc{} && result.ptr == text.data() + text.size() && value <= limit;
}

bool ParseVersion(std::string_view text, std::array<std::uint16_t, 4>& version) {
    for (std::size_t i = 0; i < 4; ++i) {
        const auto dot = text.find('.');
        if ((dot == std::string_view::npos) != (i == 3)) {
            return false;
        }
        std::uint32_t part = 0;
        if (!ParseNumber(text.substr(0, dot), 0xFFFF, part)) {
            return false;
        }
        version[i] = static_cast<std::uint16_t>(part);
        text = dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
    }
    return true;
}

// Only \n and a doubled backslash are escapes. Any other backslash, including a trailing one, is
// kept, so a backslash followed by t stays as those two characters.
std::string Unescape(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'n' || text[i + 1] == '\\')) {
            out.push_back(text[i + 1] == 'n' ? '\n' : '\\');
            ++i;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

} // namespace

// The lead byte sets the sequence length (1 to 4 bytes). A stray continuation byte, a truncated
// sequence, an overlong form, a code point above 0x10FFFF or a surrogate value returns nullopt.
// Code points from 0x10000 up become a surrogate pair; U+1F600 minus 0x10000 is 0xF600, giving
// 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
std::optional<std::u16string> Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<std::uint8_t>(text[i]);
        std::size_t extra = 0;
        char32_t code = 0;
        if (lead < 0x80) {
            code = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1;
            code = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2;
            code = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3;
            code = lead & 0x07;
        } else {
            return std::nullopt;
        }
        // Counts the bytes from the lead byte to the end, which must exceed extra so that every
        // continuation byte exists.
        if (text.size() - i <= extra) {
            return std::nullopt;
        }
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<std::uint8_t>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return std::nullopt;
            }
            code = (code << 6) | (next & 0x3F);
        }
        // Smallest[extra] is the least code point that needs that many bytes; C0 80 decodes to 0,
        // which is below 0x80 and is rejected as overlong.
        static constexpr char32_t Smallest[] = {0, 0x80, 0x800, 0x10000};
        if (code < Smallest[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return std::nullopt;
        }
        if (code >= 0x10000) {
            code -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(code));
        }
        i += extra + 1;
    }
    return out;
}

// A text node (type 1) holds UTF-16 text plus a zero terminator. Its valueLength counts 16-bit
// units, not bytes, so "1.0" gives valueLength 4 and 8 value bytes; binary nodes count bytes
// instead.
VersionNode TextNode(std::u16string key, std::u16string_view text) {
    VersionNode node;
    node.key = std::move(key);
    node.type = 1;
    for (const char16_t unit : text) {
        Put16(node.value, unit);
    }
    Put16(node.value, 0);
    node.valueLength = static_cast<std::uint16_t>(text.size() + 1);
    return node;
}

// A node is written as wLength, wValueLength and wType, then the zero-terminated UTF-16 key padded
// to 4, then the value, then each child at a 4-byte boundary. wLength covers everything from the
// header to the end of the last child. An oversize node anywhere makes the whole call return
// nullopt.
std::optional<std::vector<std::uint8_t>> SerializeVersionNode(const VersionNode& node) {
    std::vector<std::uint8_t> out;
    Put16(out, 0); // wLength, filled in below
    Put16(out, node.valueLength);
    Put16(out, node.type);
    for (const char16_t unit : node.key) {
        Put16(out, unit);
    }
    Put16(out, 0);
    PadTo4(out);
    out.insert(out.end(), node.value.begin(), node.value.end());
    for (const VersionNode& child : node.children) {
        PadTo4(out);
        const auto bytes = SerializeVersionNode(child);
        if (!bytes) {
            return std::nullopt;
        }
        out.insert(out.end(), bytes->begin(), bytes->end());
    }
    // Checked before patching, so the size fits the two bytes at the front.
    if (out.size() > 0xFFFF) {
        return std::nullopt;
    }
    out[0] = static_cast<std::uint8_t>(out.size() & 0xFF);
    out[1] = static_cast<std::uint8_t>(out.size() >> 8);
    return out;
}

// Line numbers start at 1 and feed the "line N: ..." error for the first bad line. Lines that are
// blank or start with '#' are skipped. A repeated [fixed] key overwrites the earlier value. A
// repeated string key is appended again, not merged.
std::optional<VersionDescription> ParseVersionDescription(std::string_view text,
                                                          std::string& error) {
    VersionDescription description;
    enum class Section { None, Fixed, Translation, Strings } section = Section::None;
    int lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        const auto newline = text.find('\n');
        const std::string_view line = Trim(text.substr(0, newline));
        // A last line with no newline is still read, and a trailing newline adds no extra empty
        // line.
        text = newline == std::string_view::npos ? std::string_view{} : text.substr(newline + 1);
        const auto fail = [&](const char* what) {
            error = "line " + std::to_string(lineNumber) + ": " + what;
            return std::nullopt;
        };
        if (line.empty() || line.front() == '#') {
            continue;
        }
        // Both the line and the name are trimmed, so "[ fixed ]" is accepted. A lone "[" fails the
        // ']' check, and "[]" is reported as an unknown section.
        if (line.front() == '[') {
            if (line.back() != ']') {
                return fail("a section name ends with ']'");
            }
            const std::string_view name = Trim(line.substr(1, line.size() - 2));
            if (name == "fixed") {
                section = Section::Fixed;
            } else if (name == "translation") {
                section = Section::Translation;
            } else if (name.starts_with("strings ")) {
                const auto table = Utf8ToUtf16(Trim(name.substr(8)));
                if (!table || table->empty()) {
                    return fail("a string table needs a name");
                }
                description.tables.push_back({*table, {}});
                section = Section::Strings;
            } else {
                return fail("unknown section");
            }
            continue;
        }
        // Splits at the first '=', so values may hold '='; "Comments = a=b" gives the value "a=b".
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) {
            return fail("expected key = value");
        }
        const std::string_view key = Trim(line.substr(0, equals));
        const std::string_view value = Trim(line.substr(equals + 1));
        switch (section) {
        case Section::None:
            return fail("a key before the first section");
        case Section::Fixed:
            if (key == "file-version") {
                if (!ParseVersion(value, description.fileVersion)) {
                    return fail("a version is four numbers a.b.c.d");
                }
            } else if (key == "product-version") {
                if (!ParseVersion(value, description.productVersion)) {
                    return fail("a version is four numbers a.b.c.d");
                }
            } else if (key == "file-type") {
                if (value != "app" && value != "dll") {
                    return fail("file-type is app or dll");
                }
                description.fileType = value == "app" ? 1 : 2;
            } else {
                return fail("unknown key of [fixed]");
            }
            break;
        case Section::Translation: {
            // The first space or tab separates the two numbers, and each may be decimal or hex up
            // to 0xFFFF; "entry = 0x0409 1200" gives language 0x409 and code page 1200.
            const auto blank = value.find_first_of(" \t");
            std::uint32_t language = 0, codePage = 0;
            if (key != "entry" || blank == std::string_view::npos ||
                !ParseNumber(value.substr(0, blank), 0xFFFF, language) ||
                !ParseNumber(Trim(value.substr(blank)), 0xFFFF, codePage)) {
                return fail("expected entry = LANGUAGE CODEPAGE");
            }
            description.translations.push_back(
                {static_cast<std::uint16_t>(language), static_cast<std::uint16_t>(codePage)});
            break;
        }
        case Section::Strings: {
            // A key must not be empty, but a value may be. The value is unescaped first, so \n
            // becomes a line break in the resource.
            const auto wideKey = Utf8ToUtf16(key);
            const auto wideValue = Utf8ToUtf16(Unescape(value));
            if (!wideKey || wideKey->empty() || !wideValue) {
                return fail("keys and values are UTF-8 text");
            }
            // back() always exists here, because the Strings section is entered only right after a
            // table is pushed.
            description.tables.back().second.push_back({*wideKey, *wideValue});
            break;
        }
        }
    }
    return description;
}

VersionNode BuildVersionInfo(const VersionDescription& description) {
    VersionNode root;
    root.key = u"VS_VERSION_INFO";
    root.type = 0;
    const auto& file = description.fileVersion;
    const auto& product = description.productVersion;
    Put32(root.value, 0xFEEF04BD);                                     // dwSignature
    Put32(root.value, 0x00010000);                                     // dwStrucVersion
    Put32(root.value, (std::uint32_t{file[0]} << 16) | file[1]);       // dwFileVersionMS
    Put32(root.value, (std::uint32_t{file[2]} << 16) | file[3]);       // dwFileVersionLS
    Put32(root.value, (std::uint32_t{product[0]} << 16) | product[1]); // dwProductVersionMS
    Put32(root.value, (std::uint32_t{product[2]} << 16) | product[3]); // dwProductVersionLS
    Put32(root.value, 0x3F);                                           // dwFileFlagsMask
    Put32(root.value, 0);                                              // dwFileFlags
    Put32(root.value, 0x00040004);                                     // dwFileOS: VOS_NT_WINDOWS32
    Put32(root.value, description.fileType);                           // dwFileType
    Put32(root.value, 0);                                              // dwFileSubtype
    Put32(root.value, 0);                                              // dwFileDateMS
    Put32(root.value, 0);                                              // dwFileDateLS
    root.valueLength = static_cast<std::uint16_t>(root.value.size());

    if (!description.tables.empty()) {
        VersionNode strings{u"StringFileInfo", 1, {}, 0, {}};
        for (const auto& [name, entries] : description.tables) {
            VersionNode table{name, 1, {}, 0, {}};
            for (const auto& [key, value] : entries) {
                table.children.push_back(TextNode(key, value));
            }
            strings.children.push_back(std::move(table));
        }
        root.children.push_back(std::move(strings));
    }
    if (!description.translations.empty()) {
        VersionNode translation{u"Translation", 0, {}, 0, {}};
        for (const auto& [language, codePage] : description.translations) {
            // Each entry is one dword with the language in the low half and the code page in the
            // high half, so valueLength grows by 4 per entry. For example, 0x0409 and 1200 give
            // the bytes 09 04 B0 04.
            Put16(translation.value, language);
            Put16(translation.value, codePage);
        }
        translation.valueLength = static_cast<std::uint16_t>(translation.value.size());
        VersionNode variables{u"VarFileInfo", 1, {}, 0, {}};
        variables.children.push_back(std::move(translation));
        root.children.push_back(std::move(variables));
    }
    return root;
}

} // namespace pondrel
