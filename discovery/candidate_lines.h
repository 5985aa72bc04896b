#pragma once

// Candidate lines: the one-line description of an instrument that the selection dialog lists,
// "%-10s %-11s %s" of the version, the model tag with its serial, and the address; the rule by
// which lines, replies and dotted addresses are cut into items; and the order of a scan's
// lines. Pure handling of UTF-16 texts.

#include <optional>
#include <stdexcept>

#include <QChar>
#include <QString>
#include <QStringList>

namespace pondrel {

// The line of the three columns; widths count UTF-16 code units and a longer text is written
// whole.
QString FormatLine(const QString& address, const QString& version, const QString& tagSerial);

// The items of a text: blanks (codes 1 to 32) and the delimiter separate items, a double quote
// opens a quoted item in which a doubled quote stands for one; the text ends at its end or at its
// first NUL. In detail:
// - blanks at either end give no item, and a delimiter with blanks around it counts once;
// - an unquoted item runs up to the next blank, delimiter or end;
// - a quoted item runs to the next quote that is not doubled (consumed), or to the end when
//   there is none; what follows the closing quote directly begins the next item;
// - two delimiters with only blanks between them enclose an empty item, a delimiter at the start
//   gives an empty first item, and a delimiter that is the very last character of the text adds
//   an empty last item (one followed by blanks does not).
// Linear in the length of the text.
QStringList SplitDelimited(const QString& text, QChar delimiter);
inline QStringList SplitCommaText(const QString& text) {
    return SplitDelimited(text, QLatin1Char(','));
}

// A part of a dotted address read as a number: one or more digits 0 to 9 and nothing else (no
// sign, blank, point or exponent: the parts of addresses from the network hold digits only).
// Leading zeros count for nothing; a run of digits beyond 2^53 is rounded and may read as
// infinity, never as NaN. nullopt for anything else, the empty text included.
std::optional<double> AddressPartNumber(const QString& part);

// Item `index` of a line by the comma-text split; "" when the line does not cut into exactly
// three items or the index lies outside 0 to 2.
QString GetItem(const QString& line, int index);

// Raised by LineSortKey for a line from which no key can be formed.
class LineKeyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The first character's code + fourth octet x 0.001 + third octet x 0.000001 of the address
// item, computed as (third x 0.000001 + fourth x 0.001) + code. Throws LineKeyError for an empty
// line, fewer than three items, an address of fewer than four parts, or a third or fourth part
// that is no number by AddressPartNumber. More than three items are not refused.
double LineSortKey(const QString& line);

// True when LineSortKey forms a key for the line, without raising.
bool HasSortKey(const QString& line);

// 1, -1 or 0 by the keys of the lines at the two positions; throws as LineSortKey, and
// std::out_of_range for a position outside the list.
int CompareLines(const QStringList& list, int index1, int index2);

// Sorts ascending by the order of CompareLines; lines with equal keys keep their order, though
// callers need not rely on that. A list of fewer than two lines is left as it is and never
// fails; otherwise every line's key is formed before anything moves, and a line without a key
// throws LineKeyError, leaving the list unchanged. Time n log n; each key is formed once.
void SortLines(QStringList& list);

} // namespace pondrel
