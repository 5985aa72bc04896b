#pragma once

// What the selection dialog makes of an instrument's replies to "version" and "codepage". The
// dialog does the exchanges and the ARP requests; these functions only read texts, so the way
// of every datagram from its bytes to a listed line is window-free and fuzzed.

#include "discovery/address_functions.h"

#include <cstdint>

#include <QString>

namespace pondrel {

// The discovery and query request, and the code-page request.
inline constexpr char VersionRequest[] = "version";
inline constexpr char CodePageRequest[] = "codepage";

// The text without its trailing characters of codes 0 to 32 (blanks, control characters, NUL).
QString TrimReply(const QString& text);

// True when the text begins with "ZQ", compared case-sensitively from its first character.
bool IsInstrumentReply(const QString& text);

// True when the third dotted part of the address, read as a decimal integer, equals zone; false
// for fewer than three parts or a third part that is not a number.
bool IsInZone(const QString& address, int zone);

// "_%04x" of byte 4 x 256 + byte 5.
QString SerialSuffix(const HardwareAddress& hardwareAddress);

// A received scan datagram as the scan reads it: trimmed, and the request text itself, as the
// older instruments echo it, taken as "ZQ40\tOldModel". An empty result ends the collection.
QString NormaliseScanReply(const QString& received);

// The line of a scan reply (normalised, with the family prefix) from its sender: the version is
// item 1, the tag item 0 followed by the suffix. "" when the line would not cut into exactly
// three items (the tag alone; an empty or quoted item): such a reply is dropped like a stray
// datagram, so every listed line has a sort key.
QString ScanLine(const QString& reply, const QString& senderAddress, const QString& suffix);

// The line of a single-address query. A reply that does not begin with "ZQ" is taken as
// "ZQ40 OldModel", and when nothing came (senderAddress empty) the queried address stands for
// the sender. "" (no instrument) when the line would not cut into exactly three items.
QString QueryLine(const QString& reply, const QString& senderAddress,
                  const QString& queriedAddress, const QString& suffix);

// The code page of a reply to "codepage": trailing characters of codes 0 to 32 removed, then
// leading spaces, an optional sign and decimal digits with nothing after them, in the signed
// 32-bit range; the low 16 bits of that number. 0 for an empty reply or one that is no such
// number.
std::uint16_t ReadCodePage(const QString& reply);

} // namespace pondrel
