#pragma once

// The string values of a file's version block (the VS_VERSIONINFO layout: nested nodes, each
// with its total length, value length, type, UTF-16 key, value and children, aligned to 4 bytes).
//
// A reader loads the whole block once, when it is constructed, and answers every key from it:
// first from the string table of the block's own translation, then from the table "040904e4".
// Nothing is ever an error for the caller: a missing file, block or key is an empty text. The
// parser trusts no length in the block; it never reads outside the bytes it was given.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pondrel {

// A value found at a path of a block: its bytes (cut to the node that holds it), the value
// length field as stored (characters for text, bytes for binary values) and the node's type.
struct VersionValue {
    std::span<const std::uint8_t> bytes;
    std::uint16_t valueLength = 0;
    std::uint16_t type = 0; // 1 text, 0 binary
};

// Looks up a backslash-separated path such as "\StringFileInfo\041103a4\ProductName"; keys are
// compared without regard to letter case, and "\" names the root's own value. Nothing when the
// path is not there or the block is damaged on the way to it.
std::optional<VersionValue> QueryVersionValue(std::span<const std::uint8_t> block,
                                              std::u16string_view path);

// A text value up to its terminating zero, never beyond its value length or its node.
std::u16string VersionText(const VersionValue& value);

class VersionResource {
public:
    // Reads "the version block of a file" (the program file or the English resource module).
    explicit VersionResource(const std::u16string& fileName);
    // Takes a block's bytes as they are; an empty vector is no block.
    explicit VersionResource(std::vector<std::uint8_t> block);
    VersionResource(const VersionResource&) = delete;
    VersionResource& operator=(const VersionResource&) = delete;
    virtual ~VersionResource();

    // The value of `key` in the translation's table, else in "040904e4"; "" when neither has it
    // or there is no block.
    std::u16string GetString(std::u16string_view key) const;

    std::u16string GetProductName() const { return GetString(u"ProductName"); }
    std::u16string GetComments() const { return GetString(u"Comments"); }
    std::u16string GetCompanyName() const { return GetString(u"CompanyName"); }
    std::u16string GetProductVersion() const { return GetString(u"ProductVersion"); }
    std::u16string GetFileVersion() const { return GetString(u"FileVersion"); }
    std::u16string GetProgramID() const { return GetString(u"ProgramID"); }
    std::u16string GetLegalCopyright() const { return GetString(u"LegalCopyright"); }

    // Eight lowercase hex digits, language then code page; "041103a4" until a block names its own.
    const std::u16string& CurrentTranslation() const { return Translation; }
    bool HasBlock() const { return InfoBlock != nullptr; }

private:
    void Load(std::vector<std::uint8_t> block);

    // Null when there is no block: the file has none, it is unreadable, or it has no translation.
    std::unique_ptr<std::vector<std::uint8_t>> InfoBlock;
    std::u16string Translation = u"041103a4";
};

} // namespace pondrel
