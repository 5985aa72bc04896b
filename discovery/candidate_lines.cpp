#include "discovery/candidate_lines.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>
#include <vector>

namespace pondrel {

namespace {

const QChar Quote = QLatin1Char('"');

bool IsBlank(QChar c) {
    return c.unicode() >= 1 && c.unicode() <= 32;
}

// Forms the key of a line; returns why it cannot, or nullptr.
const char* KeyOf(const QString& line, double& key) {
    if (line.isEmpty()) {
        return "the line is empty";
    }
    const QStringList items = SplitCommaText(line);
    if (items.size() < 3) {
        return "the line has no address item";
    }
    const QStringList parts = SplitDelimited(items[2], QLatin1Char('.'));
    if (parts.size() < 4) {
        return "the address has fewer than four parts";
    }
    const std::optional<double> d4 = AddressPartNumber(parts[3]);
    const std::optional<double> d3 = AddressPartNumber(parts[2]);
    if (!d4 || !d3) {
        return "a part of the address is no number";
    }
    const double c = line[0].unicode();
    // The order of the sum is part of the key: it decides the last bit, and with it which keys
    // compare equal.
    key = (*d3 * 0.000001 + *d4 * 0.001) + c;
    return nullptr;
}

} // namespace

QString FormatLine(const QString& address, const QString& version, const QString& tagSerial) {
    const QChar blank = QLatin1Char(' ');
    return version.leftJustified(10, blank) + blank + tagSerial.leftJustified(11, blank) + blank +
           address;
}

QStringList SplitDelimited(const QString& text, QChar delimiter) {
    QStringList items;
    const QChar* p = text.constData();
    const qsizetype nul = text.indexOf(QChar(0));
    const QChar* const end = p + (nul < 0 ? text.size() : nul);

    auto skipBlanks = [&] {
        while (p != end && IsBlank(*p)) {
            ++p;
        }
    };

    skipBlanks();
    while (p != end) {
        QString item;
        if (*p == Quote) {
            ++p;
            const QChar* run = p;
            while (p != end) {
                if (*p != Quote) {
                    ++p;
                } else if (p + 1 != end && p[1] == Quote) {
                    // A doubled quote: keep one of the two.
                    item.append(run, p + 1 - run);
                    p += 2;
                    run = p;
                } else {
                    break;
                }
            }
            item.append(run, p - run);
            if (p != end) {
                ++p; // the closing quote
            }
        } else {
            const QChar* start = p;
            while (p != end && !IsBlank(*p) && *p != delimiter) {
                ++p;
            }
            item = QString(start, p - start);
        }
        items.append(item);
        skipBlanks();
        if (p != end && *p == delimiter) {
            if (p + 1 == end) {
                items.append(QString());
            }
            ++p;
            skipBlanks();
        }
    }
    return items;
}

std::optional<double> AddressPartNumber(const QString& part) {
    if (part.isEmpty()) {
        return std::nullopt;
    }
    double value = 0;
    for (const QChar c : part) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return std::nullopt;
        }
        // Exact up to 2^53; a longer run of digits grows to infinity, never to NaN.
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

QString GetItem(const QString& line, int index) {
    const QStringList items = SplitCommaText(line);
    if (items.size() != 3 || index < 0 || index > 2) {
        return QString();
    }
    return items[index];
}

bool HasSortKey(const QString& line) {
    double key = 0;
    return KeyOf(line, key) == nullptr;
}

double LineSortKey(const QString& line) {
    double key = 0;
    if (const char* reason = KeyOf(line, key)) {
        throw LineKeyError(reason);
    }
    return key;
}

int CompareLines(const QStringList& list, int index1, int index2) {
    // As a string list does, an index beyond the lines is an error, not a read outside them.
    if (index1 < 0 || index1 >= list.size() || index2 < 0 || index2 >= list.size()) {
        throw std::out_of_range("no line at that position");
    }
    const double k1 = LineSortKey(list.at(index1));
    const double k2 = LineSortKey(list.at(index2));
    if (k1 > k2) {
        return 1;
    }
    if (k1 < k2) {
        return -1;
    }
    return 0;
}

void SortLines(QStringList& list) {
    if (list.size() < 2) {
        return;
    }
    // Every key is formed before anything moves, so a line without one leaves the list as it
    // was. Keys are never NaN (parts are digits only), so the order is a strict weak one.
    std::vector<double> keys;
    keys.reserve(static_cast<std::size_t>(list.size()));
    for (const QString& line : list) {
        keys.push_back(LineSortKey(line));
    }
    std::vector<qsizetype> order(keys.size());
    std::iota(order.begin(), order.end(), qsizetype{0});
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        return keys[static_cast<std::size_t>(a)] < keys[static_cast<std::size_t>(b)];
    });
    QStringList sorted;
    sorted.reserve(list.size());
    for (const qsizetype i : order) {
        sorted.append(list[i]);
    }
    list.swap(sorted);
}

} // namespace pondrel
