#pragma once

// Candidate lines: the one-line description of an instrument that the selection dialog lists,
// "%-10s %-11s %s" of the version, the model tag with its serial, and the address; the rule by
// which lines, replies and dotted addresses are cut into items; and the order of a scan's
// lines. Pure handling of UTF-16 texts.

#include <QChar>
#include <QString>
#include <QStringList>

#include <stdexcept>

namespace pondrel {

// The line of the three columns; widths count UTF-16 code units and a longer text is written
// whole.
QString FormatLine(const QString& address, const QString& version, const QString& tagSerial);

// The items of a text: blanks (codes 1 to 32) and the delimiter separate items, a double quote
// opens a quoted item in which a doubled quote stands for one; the text ends at its end or at its
// first NUL. See the algorithm in candidate_lines.cpp.
QStringList SplitDelimited(const QString& text, QChar delimiter);
inline QStringList SplitCommaText(const QString& text) {
    return SplitDelimited(text, QLatin1Char(','));
}

// Item `index` of a line by the comma-text split; "" when the line does not cut into exactly
// three items or the index lies outside 0 to 2.
QString GetItem(const QString& line, int index);

// Raised by LineSortKey for a line from which no key can be formed.
class LineKeyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The first character's code + fourth octet x 0.001 + third octet x 0.000001 of the address
// item. Throws LineKeyError for an empty line, fewer than three items, an address of fewer than
// four parts, or a third or fourth part that is not a number.
double LineSortKey(const QString& line);

// 1, -1 or 0 by the keys of the lines at the two positions; throws as LineSortKey.
int CompareLines(const QStringList& list, int index1, int index2);

// Sorts ascending by CompareLines (not stable). A list of fewer than two lines is left as it is
// and never fails; otherwise every line is compared, and a line without a key throws
// LineKeyError, leaving the list unchanged.
void SortLines(QStringList& list);

} // namespace pondrel
