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
// for fewer than three parts or a third part that is not a number (digits 0 to 9 only, as
// AddressPartNumber reads them: "005" is 5, "+5" and " 5" are no numbers).
bool IsInZone(const QString& address, int zone);

// "_%04x" of byte 4 x 256 + byte 5.
QString SerialSuffix(const HardwareAddress& hardwareAddress);

// A received scan datagram as the scan reads it: trimmed, and the request text itself, as the
// older instruments echo it, taken as "ZQ40\tOldModel". An empty result ends the collection.
QString NormaliseScanReply(const QString& received);

// A line made of a reply is listed only when it cuts back into its three columns: exactly three
// non-empty items, each the one item of its column (the version, the tag with its serial, the
// address). That refuses the tag alone (no version), a tag, two commas and a version (an empty
// version), and columns whose quotes carry blanks, commas or further quotes into the line, which
// could join or move its columns; so GetItem gives the line's model item and its address, both
// non-empty and as made, for every line that these functions return. The address column counts
// by its item: trailing blanks of a typed address are no fault.

// The line of a scan reply (normalised, with the family prefix) from its sender: the version is
// item 1, the tag item 0 followed by the suffix. "" when the line would not cut back into its
// columns, or would have no sort key (a sender address without four numeric parts): such a reply
// is dropped like a stray datagram and the collection goes on, so every listed line has a sort
// key and the sort of a scan never fails.
QString ScanLine(const QString& reply, const QString& senderAddress, const QString& suffix);

// The line of a single-address query. A reply that does not begin with "ZQ" is taken as
// "ZQ40 OldModel", and when nothing came (senderAddress empty) the queried address stands for
// the sender. "" (no instrument) when the line would not cut back into its columns (as ScanLine;
// also an empty queried address, or one with a blank or a comma inside, when nothing came). The
// address is not read as a number: a name that the UDP client resolved stands as it is.
// Refusing an instrument by its hardware address, when nothing came, is the caller's part.
QString QueryLine(const QString& reply, const QString& senderAddress, const QString& queriedAddress,
                  const QString& suffix);

// The code page of a reply to "codepage": trailing characters of codes 0 to 32 removed, then
// leading spaces (U+0020 only), an optional sign and decimal digits 0 to 9 with nothing after
// them, in the signed 32-bit range; the low 16 bits of that number ("-1" gives 65535, "65536"
// gives 0). 0 for an empty reply or one that is no such number: hexadecimal notation, a NUL or
// any other character before the trailing ones, and a number outside the range. Linear in the
// length of the reply.
std::uint16_t ReadCodePage(const QString& reply);

} // namespace pondrel
