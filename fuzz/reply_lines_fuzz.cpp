// The readings of instruments' replies and the candidate lines, fed with texts directly: no code
// page decoding and no datagrams of the largest size, which discovery_reply_fuzz goes through,
// so each input is cheap and the fuzzer gets through many of them. What must hold: the split
// follows its rule; a scan or query line is made exactly when its columns are plain, and then
// carries the items it was made of; the code page reads as a decimal number; keys, comparisons
// and the sort behave as the scan's list needs.
//
// The input is a series of replies, separated by the byte FF; the fields of one reply by FE
// (neither byte occurs in UTF-8, which the texts are read as):
//   reply FE sender FE options FE delimiter FE queried
// A reply with a queried address is the answer to a query, any other one a reply to the scan.
// A field that is left out takes its default: the sender a dotted address of the reply's
// number, the options zeros; without a delimiter the reply is split by commas only. An empty
// sender is a query that got no answer. The options are raw bytes: the zone (tested by IsInZone
// when options are given), two bytes of the serial, an item index (read by GetItem only when
// given) and two line positions (of the first reply only, compared when given).
//
// Under the sanitizers an allocation costs about as much as the rest of a small check, so each
// reply goes one way, the scan's or the query's, the checks split a text once where they can,
// and the checks that cost a split of their own run when the input asks for them.
#include "discovery/candidate_lines.h"
#include "discovery/replies.h"
#include "fuzz/check.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

using namespace pondrel;

using pondrel::fuzz::Check;

// Enough replies for the sort to move lines about, and room for texts longer than any reply;
// more would only make an input slower. (Datagrams of the largest size, where a cost beyond
// linear would show, are discovery_reply_fuzz's part.) What lies beyond is not read.
constexpr qsizetype MostReplies = 8;
constexpr std::size_t LongestInput = 512;

struct Reply {
    QString text;
    QString sender;
    QByteArrayView options;
    std::optional<QChar> delimiter;
    std::optional<QString> queried;

    // Option byte `i`, or 0 past the end.
    int Option(qsizetype i) const {
        return i < options.size() ? static_cast<std::uint8_t>(options[i]) : 0;
    }
    // The item index for GetItem, -1 to 3, when the options give one.
    std::optional<int> Index() const {
        return options.size() > 3 ? std::optional<int>(Option(3) % 5 - 1) : std::nullopt;
    }
};

// The sender of a reply that names none: a few third and fourth parts, so that some keys are
// equal and the order of equal keys shows.
const QString& DefaultSender(qsizetype number) {
    static const std::array<QString, MostReplies> senders = [] {
        std::array<QString, MostReplies> made;
        for (qsizetype i = 0; i < MostReplies; ++i) {
            made[static_cast<std::size_t>(i)] =
                QStringLiteral("192.168.%1.%2").arg(i % 3).arg(i * 7 % 11);
        }
        return made;
    }();
    return senders[static_cast<std::size_t>(number)];
}

Reply ReadReply(QByteArrayView record, qsizetype number) {
    std::array<QByteArrayView, 5> fields;
    qsizetype count = 0;
    while (count < 4) {
        const qsizetype end = record.indexOf('\xFE');
        if (end < 0) {
            break;
        }
        fields[static_cast<std::size_t>(count++)] = record.first(end);
        record = record.sliced(end + 1);
    }
    fields[static_cast<std::size_t>(count++)] = record;

    Reply reply;
    reply.text = QString::fromUtf8(fields[0]);
    reply.sender = count > 1 ? QString::fromUtf8(fields[1]) : DefaultSender(number);
    if (count > 2) {
        reply.options = fields[2];
    }
    if (count > 3) {
        const QString delimiter = QString::fromUtf8(fields[3]);
        reply.delimiter = delimiter.isEmpty() ? QChar(0) : delimiter[0];
    }
    if (count > 4) {
        reply.queried = QString::fromUtf8(fields[4]);
    }
    return reply;
}

bool IsBlank(QChar c) {
    return c.unicode() >= 1 && c.unicode() <= 32;
}

// The split written out step by step from its rule, by positions, to hold the real one against.
QStringList ModelSplit(const QString& text, QChar delimiter) {
    const qsizetype nul = text.indexOf(QChar(0));
    const qsizetype end = nul < 0 ? text.size() : nul;
    const QChar quote = QLatin1Char('"');
    QStringList items;
    qsizetype i = 0;
    auto skipBlanks = [&] {
        while (i < end && IsBlank(text[i])) {
            ++i;
        }
    };
    skipBlanks();
    while (i < end) {
        QString item;
        if (text[i] == quote) {
            for (++i; i < end; ++i) {
                if (text[i] != quote) {
                    item += text[i];
                } else if (i + 1 < end && text[i + 1] == quote) {
                    item += quote;
                    ++i;
                } else {
                    ++i;
                    break;
                }
            }
        } else {
            const qsizetype start = i;
            while (i < end && !IsBlank(text[i]) && text[i] != delimiter) {
                ++i;
            }
            item = text.mid(start, i - start);
        }
        items.append(item);
        skipBlanks();
        if (i < end && text[i] == delimiter) {
            if (i + 1 == end) {
                items.append(QString());
            }
            ++i;
            skipBlanks();
        }
    }
    return items;
}

QStringList CheckedSplit(const QString& text, QChar delimiter) {
    QStringList items = SplitDelimited(text, delimiter);
    Check(items == ModelSplit(text, delimiter));
    return items;
}

// A column that the split gives back as it is: not empty, not quoted, no blank, comma or NUL.
bool IsPlain(const QString& column) {
    if (column.isEmpty() || column[0] == QLatin1Char('"')) {
        return false;
    }
    return std::none_of(column.begin(), column.end(),
                        [](QChar c) { return c.unicode() <= 32 || c == QLatin1Char(','); });
}

// The one item that the split reads in a column, as FormatLine writes it into a line.
QString ColumnItem(const QString& column) {
    return IsPlain(column) ? column : SplitCommaText(column).value(0);
}

// The third and fourth parts of a dotted address of four parts of one to three digits, as the
// UDP client gives a sender; nullopt for any other text.
struct Octets {
    int third;
    int fourth;
};
std::optional<Octets> DottedOctets(const QString& address) {
    std::array<int, 4> parts{};
    std::size_t part = 0;
    int digits = 0;
    for (const QChar c : address) {
        if (c == QLatin1Char('.') && digits > 0 && part < 3) {
            ++part;
            digits = 0;
        } else if (c >= QLatin1Char('0') && c <= QLatin1Char('9') && digits < 3) {
            parts[part] = parts[part] * 10 + (c.unicode() - u'0');
            ++digits;
        } else {
            return std::nullopt;
        }
    }
    if (part != 3 || digits == 0) {
        return std::nullopt;
    }
    return Octets{parts[2], parts[3]};
}

// The code page by its rule, digit by digit.
std::uint16_t ModelCodePage(const QString& reply) {
    const QString text = TrimReply(reply);
    qsizetype i = 0;
    while (i < text.size() && text[i] == QLatin1Char(' ')) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    if (i == text.size()) {
        return 0;
    }
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < QLatin1Char('0') || text[i] > QLatin1Char('9')) {
            return 0;
        }
        value = value * 10 + (text[i].unicode() - u'0');
        if (value > std::int64_t{1} << 31) {
            return 0; // beyond the range, whatever the sign
        }
    }
    value = negative ? -value : value;
    if (value > INT32_MAX) {
        return 0;
    }
    return static_cast<std::uint16_t>(static_cast<std::uint32_t>(static_cast<std::int32_t>(value)));
}

void CheckTrimmed(const QString& text, const QString& trimmed) {
    Check(text.startsWith(trimmed));
    Check(trimmed.isEmpty() || trimmed.back().unicode() > 32);
    for (qsizetype i = trimmed.size(); i < text.size(); ++i) {
        Check(text[i].unicode() <= 32);
    }
}

// "_" and four lower-case hexadecimal digits of the serial.
void CheckSuffix(const QString& suffix, int serial) {
    Check(suffix.size() == 5 && suffix[0] == QLatin1Char('_'));
    for (qsizetype i = 4; i >= 1; --i, serial >>= 4) {
        Check(suffix[i] == QLatin1Char("0123456789abcdef"[serial & 15]));
    }
}

// A made line carries the reply's version as item 0, its tag with the suffix as item 1 and the
// address, each as the split reads its column (a quoted version "1.05 " keeps no trailing
// blank); and a reply whose columns are all plain always makes its line.
void CheckLine(const QString& line, const QStringList& replyItems, const QString& address,
               const QString& suffix, bool addressFits, std::optional<int> index) {
    const bool plain =
        replyItems.size() >= 2 && IsPlain(replyItems[0]) && IsPlain(replyItems[1]) && addressFits;
    if (line.isEmpty()) {
        Check(!plain);
        return;
    }
    const QStringList items = SplitCommaText(line);
    Check(items.size() == 3);
    Check(items[0] == ColumnItem(replyItems[1]));
    Check(items[1] == ColumnItem(replyItems[0] + suffix));
    Check(items[2] == ColumnItem(address));
    Check(!items[2].isEmpty());
    if (index) {
        Check(GetItem(line, *index) == (*index >= 0 && *index <= 2 ? items[*index] : QString()));
    }
}

// Sorts a copy by the keys (those given, else LineSortKey's) with a stable sort of the standard
// library; the real sort must give the same list, or fail without a change when a line has no
// key. (A line without a key in a sort that did not fail raises here, uncaught.)
void CheckSort(QStringList lines, std::vector<double> keys = {}) {
    const QStringList before = lines;
    try {
        SortLines(lines);
    } catch (const LineKeyError&) {
        Check(lines.size() >= 2);
        Check(!std::all_of(lines.begin(), lines.end(), HasSortKey));
        Check(lines == before);
        return;
    }
    if (lines.size() < 2) {
        Check(lines == before);
        return;
    }
    if (keys.empty()) {
        std::transform(before.begin(), before.end(), std::back_inserter(keys), LineSortKey);
    }
    std::vector<std::pair<double, QString>> keyed;
    keyed.reserve(keys.size());
    for (qsizetype i = 0; i < before.size(); ++i) {
        keyed.emplace_back(keys[static_cast<std::size_t>(i)], before[i]);
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (qsizetype i = 0; i < lines.size(); ++i) {
        Check(lines[i] == keyed[static_cast<std::size_t>(i)].second);
    }
}

// A position in a list from an option byte, from one before its first line to one past its last.
int Position(int option, qsizetype size) {
    return (option + 1) % static_cast<int>(size + 2) - 1;
}

void CheckCompare(const QStringList& lines, int index1, int index2) {
    const bool inside =
        index1 >= 0 && index1 < lines.size() && index2 >= 0 && index2 < lines.size();
    try {
        const int order = CompareLines(lines, index1, index2);
        Check(inside);
        const double k1 = LineSortKey(lines[index1]);
        const double k2 = LineSortKey(lines[index2]);
        Check(order == (k1 > k2 ? 1 : k1 < k2 ? -1 : 0));
    } catch (const std::out_of_range&) {
        Check(!inside);
    }
}

const QStringList OldModelItems = {QStringLiteral("ZQ40"), QStringLiteral("OldModel")};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QByteArrayView input(data, static_cast<qsizetype>(std::min(size, LongestInput)));

    QStringList listed;
    std::vector<double> listedKeys;
    QStringList texts;
    QByteArrayView firstOptions;
    for (qsizetype number = 0; number < MostReplies; ++number) {
        const qsizetype end = input.indexOf('\xFF');
        const Reply reply = ReadReply(end < 0 ? input : input.first(end), number);
        const QString& text = reply.text;
        texts.append(text);
        if (number == 0) {
            firstOptions = reply.options;
        }

        // The suffix of serial 0, which most replies take, is made once.
        static const QString suffixOfZero = SerialSuffix(HardwareAddress{});
        QString suffix = suffixOfZero;
        int serial = 0;
        if (reply.options.size() > 1) {
            HardwareAddress mac{};
            mac[4] = static_cast<std::uint8_t>(reply.Option(1));
            mac[5] = static_cast<std::uint8_t>(reply.Option(2));
            suffix = SerialSuffix(mac);
            serial = mac[4] * 256 + mac[5];
        }
        CheckSuffix(suffix, serial);

        const QString trimmed = TrimReply(text);
        CheckTrimmed(text, trimmed);
        const QStringList items = CheckedSplit(text, QLatin1Char(','));
        if (reply.delimiter) {
            CheckedSplit(text, *reply.delimiter);
        }
        Check(ReadCodePage(text) == ModelCodePage(text));
        const std::optional<int> index = reply.Index();
        if (index) {
            Check(GetItem(text, *index) ==
                  (items.size() == 3 && *index >= 0 && *index <= 2 ? items[*index] : QString()));
        }

        if (reply.queried) {
            // The query: any reply stands for an instrument of the older kind, and the typed
            // address for a sender when nothing came.
            const QString& queried = *reply.queried;
            const QString& address = reply.sender.isEmpty() ? queried : reply.sender;
            const QString line = QueryLine(text, reply.sender, queried, suffix);
            CheckLine(line, IsInstrumentReply(text) ? items : OldModelItems, address, suffix,
                      IsPlain(address), index);

            const QString formatted = FormatLine(reply.sender, text, queried);
            const qsizetype second = std::max<qsizetype>(text.size(), 10) + 1;
            Check(formatted.startsWith(text) &&
                  QStringView(formatted).sliced(second).startsWith(queried));
            Check(formatted.size() ==
                  second + std::max<qsizetype>(queried.size(), 11) + 1 + reply.sender.size());
            Check(formatted.endsWith(reply.sender));
        } else {
            // The scan: a reply with the family prefix from a sender that has a key.
            const QString scanned = NormaliseScanReply(text);
            Check(scanned == (trimmed == QLatin1String(VersionRequest)
                                  ? QStringLiteral("ZQ40\tOldModel")
                                  : trimmed));
            const std::optional<Octets> octets = DottedOctets(reply.sender);
            if (!scanned.isEmpty() && IsInstrumentReply(scanned)) {
                const QString line = ScanLine(scanned, reply.sender, suffix);
                CheckLine(line, scanned == text ? items : SplitCommaText(scanned), reply.sender,
                          suffix, octets.has_value(), index);
                if (!line.isEmpty()) {
                    const double key = LineSortKey(line);
                    Check(!octets || key == (octets->third * 0.000001 + octets->fourth * 0.001) +
                                                line[0].unicode());
                    listed.append(line);
                    listedKeys.push_back(key);
                }
            }
            if (!reply.options.isEmpty()) {
                const int zone = reply.Option(0);
                const bool inZone = IsInZone(reply.sender, zone);
                Check(!octets || inZone == (octets->third == zone));
            }
        }

        if (end < 0) {
            break;
        }
        input = input.sliced(end + 1);
    }

    // The lines of a scan always sort; texts of any kind sort when each has a key.
    CheckSort(listed, listedKeys);
    CheckSort(texts);
    if (!listed.isEmpty() && firstOptions.size() > 5) {
        const auto option = [&](qsizetype i) {
            return i < firstOptions.size() ? static_cast<std::uint8_t>(firstOptions[i]) : 0;
        };
        CheckCompare(listed, Position(option(4), listed.size()),
                     Position(option(5), listed.size()));
    }
    return 0;
}
