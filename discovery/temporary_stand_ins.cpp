// TEMPORARY STAND-INS, TO BE DROPPED: simple versions of the window-free discovery functions,
// written only so that the selection dialog and its tests build and run before the real
// implementations land. The whole commit that adds this file is to be dropped then.

#include "discovery/address_functions.h"
#include "discovery/candidate_lines.h"
#include "discovery/replies.h"

#include <algorithm>
#include <arpa/inet.h>
#include <numeric>
#include <vector>

namespace pondrel {
namespace {

// Code 0 is left out; SplitDelimited cuts its text at the first NUL, so no NUL ever reaches this
// test there.
bool IsBlank(QChar c) {
    return c.unicode() >= 1 && c.unicode() <= 32;
}

// Reads the value's bytes in memory order. For a value in network byte order, as inet_addr gives
// it, byte 0 is the first dotted part.
std::uint8_t Octet(Ipv4 address, int index) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&address);
    return bytes[index];
}

// ok comes from QString::toInt in base 10. On failure value is 0 and false is returned.
bool ReadDecimal(const QString& text, int& value) {
    bool ok = false;
    value = text.toInt(&ok, 10);
    return ok;
}

} // namespace

// The result is in network byte order. inet_addr gives INADDR_NONE (all bits set) for a text it
// cannot parse.
Ipv4 InetAddr(const QString& text) {
    return ::inet_addr(text.toLatin1().constData());
}

QString InetNtoa(Ipv4 address) {
    return QStringLiteral("%1.%2.%3.%4")
        .arg(Octet(address, 0))
        .arg(Octet(address, 1))
        .arg(Octet(address, 2))
        .arg(Octet(address, 3));
}

// The list is cleared first and stays empty when the table is unavailable. Each row becomes one
// "address,mask,broadcast" line.
void GetLocalAddrList(NetworkServices& services, QStringList& list) {
    list.clear();
    const auto rows = services.AddressTable();
    if (!rows) {
        return;
    }
    for (const AddressRow& row : *rows) {
        list.append(InetNtoa(row.address) + QLatin1Char(',') + InetNtoa(row.mask) +
                    QLatin1Char(',') + InetNtoa(row.broadcast));
    }
}

bool IsLocalSubnet(NetworkServices& services, const QString& address) {
    const auto rows = services.AddressTable();
    if (!rows) {
        return false;
    }
    const Ipv4 ip = InetAddr(address);
    return std::any_of(rows->begin(), rows->end(), [ip](const AddressRow& row) {
        return row.mask != 0 && (ip & row.mask) == (row.address & row.mask);
    });
}

// The first entry with an equal address is copied into row; row is left untouched when none
// matches.
bool FindArpEntry(NetworkServices& services, Ipv4 address, NeighbourRow& row) {
    const auto table = services.NeighbourTable();
    if (!table) {
        return false;
    }
    for (const NeighbourRow& entry : *table) {
        if (entry.address == address) {
            row = entry;
            return true;
        }
    }
    return false;
}

// A cached neighbour entry for the address is deleted before the ARP request. Only an answer of
// exactly 6 bytes is accepted, and hardwareAddress is changed only then.
bool GetMacAddress(NetworkServices& services, const QString& address,
                   HardwareAddress& hardwareAddress) {
    const Ipv4 ip = InetAddr(address);
    NeighbourRow row;
    if (FindArpEntry(services, ip, row)) {
        services.DeleteNeighbour(row);
    }
    const auto answer = services.SendArp(ip);
    if (!answer || answer->length != 6) {
        return false;
    }
    std::copy_n(answer->bytes.begin(), 6, hardwareAddress.begin());
    return true;
}

// Two uppercase hex digits per byte, joined by hyphens, for example 0A-52-E7-01-00-2A.
QString MacToText(const HardwareAddress& a) {
    QString text;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (i > 0) {
            text += QLatin1Char('-');
        }
        text += QStringLiteral("%1").arg(a[i], 2, 16, QLatin1Char('0')).toUpper();
    }
    return text;
}

// "" when no hardware address came back. A matching prefix with a listed byte 3 gives a model name
// plus byte 4 x 256 + byte 5 (bytes 1 and 2 give No.258). The second prefix gives its name without
// a number. Any other address prints as MacToText.
QString GetModelName(NetworkServices& services, const QString& address) {
    HardwareAddress a{};
    if (!GetMacAddress(services, address, a)) {
        return {};
    }
    if (a[0] == 0x0A && ((a[1] == 0x52 && a[2] == 0xE7) || (a[1] == 0x6C && a[2] == 0x3D))) {
        if (a[2] == 0x3D) {
            return QStringLiteral("ZQ-85");
        }
        const char* name = a[3] == 1   ? "ZQ-40"
                           : a[3] == 2 ? "ZQ-40F"
                           : a[3] == 3 ? "ZQ-62"
                           : a[3] == 9 ? "ZQ-93"
                                       : nullptr;
        if (name != nullptr) {
            return QString::fromLatin1(name) + QStringLiteral(" No.%1").arg(a[4] * 256 + a[5]);
        }
    }
    return MacToText(a);
}

// leftJustified pads but never cuts, so a version longer than 10 characters pushes the later
// columns right. For example, "1.0" becomes "1.0" followed by seven spaces, then the separating
// space.
QString FormatLine(const QString& address, const QString& version, const QString& tagSerial) {
    return version.leftJustified(10, QLatin1Char(' ')) + QLatin1Char(' ') +
           tagSerial.leftJustified(11, QLatin1Char(' ')) + QLatin1Char(' ') + address;
}

// Text after the first NUL is ignored. Quoted items keep blanks and delimiters, and "" inside
// quotes stands for one quote. Unquoted items end at a blank or the delimiter, so "a b" gives two
// items and "a,,b" gives a, "", b.
QStringList SplitDelimited(const QString& whole, QChar delimiter) {
    const qsizetype nul = whole.indexOf(QChar(0));
    const QString text = nul >= 0 ? whole.left(nul) : whole;
    const qsizetype n = text.size();
    QStringList items;
    qsizetype i = 0;
    const auto skipBlanks = [&] {
        while (i < n && IsBlank(text[i])) {
            ++i;
        }
    };
    skipBlanks();
    while (i < n) {
        QString item;
        if (text[i] == QLatin1Char('"')) {
            ++i;
            while (i < n) {
                if (text[i] == QLatin1Char('"')) {
                    if (i + 1 < n && text[i + 1] == QLatin1Char('"')) {
                        item += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text[i++];
            }
        } else {
            const qsizetype start = i;
            while (i < n && !IsBlank(text[i]) && text[i] != delimiter) {
                ++i;
            }
            item = text.mid(start, i - start);
        }
        items.append(item);
        skipBlanks();
        if (i < n && text[i] == delimiter) {
            // Without this step, a delimiter as the last character would end the loop without its
            // empty item: "a,b," gives a, b, "".
            if (i == n - 1) {
                items.append(QString());
            }
            ++i;
            skipBlanks();
        }
    }
    return items;
}

// "" unless the line splits into exactly three items and index is 0, 1 or 2.
QString GetItem(const QString& line, int index) {
    const QStringList items = SplitCommaText(line);
    if (items.size() != 3 || index < 0 || index > 2) {
        return {};
    }
    return items[index];
}

double LineSortKey(const QString& line) {
    if (line.isEmpty()) {
        throw LineKeyError("empty line");
    }
    const double c = line[0].unicode();
    const QStringList items = SplitCommaText(line);
    if (items.size() < 3) {
        throw LineKeyError("line without address");
    }
    const QStringList parts = SplitDelimited(items[2], QLatin1Char('.'));
    int d4 = 0, d3 = 0;
    if (parts.size() < 4 || !ReadDecimal(parts[3], d4) || !ReadDecimal(parts[2], d3)) {
        throw LineKeyError("address without key");
    }
    return (d3 * 0.000001 + d4 * 0.001) + c;
}

// Both keys are recomputed on every comparison, so a LineKeyError leaves the sort from here.
int CompareLines(const QStringList& list, int index1, int index2) {
    const double k1 = LineSortKey(list[index1]);
    const double k2 = LineSortKey(list[index2]);
    return k1 > k2 ? 1 : k1 < k2 ? -1 : 0;
}

// Indices are sorted stably, so lines with equal keys keep their collected order. list is replaced
// only after the sort completes, so a thrown key error leaves it as it was.
void SortLines(QStringList& list) {
    if (list.size() < 2) {
        return;
    }
    std::vector<int> order(static_cast<std::size_t>(list.size()));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return CompareLines(list, a, b) < 0; });
    QStringList sorted;
    for (int index : order) {
        sorted.append(list[index]);
    }
    list = sorted;
}

// Stops at the last character above code 32. An all-blank text gives "".
QString TrimReply(const QString& text) {
    qsizetype end = text.size();
    while (end > 0 && text[end - 1].unicode() <= 32) {
        --end;
    }
    return text.left(end);
}

bool IsInstrumentReply(const QString& text) {
    return text.startsWith(QLatin1String("ZQ"));
}

bool IsInZone(const QString& address, int zone) {
    const QStringList parts = SplitDelimited(address, QLatin1Char('.'));
    int value = 0;
    return parts.size() >= 3 && ReadDecimal(parts[2], value) && value == zone;
}

QString SerialSuffix(const HardwareAddress& a) {
    return QStringLiteral("_%1").arg(a[4] * 256 + a[5], 4, 16, QLatin1Char('0'));
}

// Only a text equal to the request after trimming is replaced; the request followed by anything
// else is passed on as it is.
QString NormaliseScanReply(const QString& received) {
    const QString text = TrimReply(received);
    if (text == QLatin1String(VersionRequest)) {
        return QStringLiteral("ZQ40\tOldModel");
    }
    return text;
}

namespace {
// items[0] is the tag and items[1] the version. The formatted line is split again, and kept only
// when it gives back exactly three items.
QString LineOf(const QString& reply, const QString& sender, const QString& suffix) {
    const QStringList items = SplitCommaText(reply);
    if (items.size() < 2) {
        return {};
    }
    const QString line = FormatLine(sender, items[1], items[0] + suffix);
    return SplitCommaText(line).size() == 3 ? line : QString();
}
} // namespace

QString ScanLine(const QString& reply, const QString& senderAddress, const QString& suffix) {
    return LineOf(reply, senderAddress, suffix);
}

// The sender is replaced by the queried address only when the reply is not an instrument reply and
// nothing came from a sender.
QString QueryLine(const QString& reply, const QString& senderAddress, const QString& queriedAddress,
                  const QString& suffix) {
    QString text = reply;
    QString sender = senderAddress;
    if (!IsInstrumentReply(text)) {
        text = QStringLiteral("ZQ40 OldModel");
        if (sender.isEmpty()) {
            sender = queriedAddress;
        }
    }
    return LineOf(text, sender, suffix);
}

// The bound of 2147483648 keeps value small while it grows and still admits "-2147483648". For
// "-1", value is -1, which as 32 bits is 0xFFFFFFFF, whose low 16 bits give 65535.
std::uint16_t ReadCodePage(const QString& reply) {
    const QString text = TrimReply(reply);
    qsizetype i = 0;
    while (i < text.size() && text[i] == QLatin1Char(' ')) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    // Spaces alone or a lone sign, after the trailing characters are trimmed, give 0.
    if (i == text.size()) {
        return 0;
    }
    long long value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9') {
            return 0;
        }
        value = value * 10 + (c - u'0');
        if (value > 2147483648LL) {
            return 0;
        }
    }
    if (negative) {
        value = -value;
    }
    if (value > 2147483647LL) {
        return 0;
    }
    return static_cast<std::uint16_t>(static_cast<std::uint32_t>(value));
}

} // namespace pondrel
