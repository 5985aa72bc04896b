#pragma once

// Writes VS_VERSIONINFO blocks: from a tree of nodes, and from the small text description kept in
// resources/version/ (NAME.ver.in, into which the build writes the project's version). The build
// uses it through mkversion; tests use it to make blocks.
//
// The description is UTF-8, one "key = value" per line, '#' starting a comment line:
//
//   [fixed]                      the VS_FIXEDFILEINFO part
//   file-version = 2.2.0.1
//   product-version = 2.2.0.0
//   file-type = app              app or dll
//   [translation]
//   entry = 0x0411 932           language and code page; one line per entry, in order
//   [strings 041103A4]           a string table, named as it is to be written
//   ProductName = Pondrel
//
// A value is taken as it stands after the '=' and the blanks around it; "\n" in it becomes a
// line feed and "\\" a backslash.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pondrel {

struct VersionNode {
    std::u16string key;
    std::uint16_t type = 1; // 1 text, 0 binary
    std::vector<std::uint8_t> value;
    std::uint16_t valueLength = 0; // written as it stands: characters for text, bytes for binary
    std::vector<VersionNode> children;
};

// A text value node: the text with its terminating zero, its length in characters with the zero.
VersionNode TextNode(std::u16string key, std::u16string_view text);

// The node's bytes: header, key, padding to 4, value, padding to 4, children each padded to 4.
// Each wLength covers its node up to the end of its last child, without padding after it.
// Nothing when a node would be longer than 65535 bytes.
std::optional<std::vector<std::uint8_t>> SerializeVersionNode(const VersionNode& node);

struct VersionDescription {
    std::array<std::uint16_t, 4> fileVersion{};
    std::array<std::uint16_t, 4> productVersion{};
    std::uint32_t fileType = 1;                                        // VFT_APP; 2 is VFT_DLL
    std::vector<std::pair<std::uint16_t, std::uint16_t>> translations; // language, code page
    std::vector<std::pair<std::u16string, std::vector<std::pair<std::u16string, std::u16string>>>>
        tables;
};

// Nothing, with `error` saying which line is wrong, when the text is not a valid description.
std::optional<VersionDescription> ParseVersionDescription(std::string_view text,
                                                          std::string& error);

// The root "VS_VERSION_INFO" with its fixed part, StringFileInfo (when there are tables) and
// VarFileInfo with its Translation (when there are entries).
VersionNode BuildVersionInfo(const VersionDescription& description);

// UTF-8 to UTF-16; nothing for malformed UTF-8.
std::optional<std::u16string> Utf8ToUtf16(std::string_view text);

} // namespace pondrel
