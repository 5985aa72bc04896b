#include "discovery/replies.h"

#include "discovery/candidate_lines.h"

#include <algorithm>
#include <optional>

namespace pondrel {

namespace {

// The line of the three columns when it cuts back into them: exactly three non-empty items, each
// the one item of its column. Else "": a line of another number of items has no address for the
// dialog, and one of three other items (quotes in a column can join or move columns) would give
// it an address that no instrument sent.
QString LineOfColumns(const QString& address, const QString& version, const QString& tagSerial) {
    const QString line = FormatLine(address, version, tagSerial);
    const QStringList items = SplitCommaText(line);
    if (items.size() != 3) {
        return QString();
    }
    const QString columns[] = {version, tagSerial, address};
    for (int i = 0; i < 3; ++i) {
        const QStringList own = SplitCommaText(columns[i]);
        if (own.size() != 1 || own[0] != items[i] || items[i].isEmpty()) {
            return QString();
        }
    }
    return line;
}

} // namespace

QString TrimReply(const QString& text) {
    qsizetype length = text.size();
    while (length > 0 && text[length - 1].unicode() <= 32) {
        --length;
    }
    return text.left(length);
}

bool IsInstrumentReply(const QString& text) {
    return text.startsWith(QLatin1String("ZQ"), Qt::CaseSensitive);
}

bool IsInZone(const QString& address, int zone) {
    const QStringList parts = SplitDelimited(address, QLatin1Char('.'));
    if (parts.size() < 3) {
        return false;
    }
    const std::optional<double> third = AddressPartNumber(parts[2]);
    return third && *third == zone;
}

QString SerialSuffix(const HardwareAddress& hardwareAddress) {
    const int serial = hardwareAddress[4] * 256 + hardwareAddress[5];
    return QLatin1Char('_') + QStringLiteral("%1").arg(serial, 4, 16, QLatin1Char('0'));
}

QString NormaliseScanReply(const QString& received) {
    const QString text = TrimReply(received);
    // Instruments of the older kind echo the request instead of answering it.
    if (text == QLatin1String(VersionRequest)) {
        return QStringLiteral("ZQ40\tOldModel");
    }
    return text;
}

QString ScanLine(const QString& reply, const QString& senderAddress, const QString& suffix) {
    const QStringList items = SplitCommaText(reply);
    if (items.size() < 2) {
        return QString();
    }
    const QString line = LineOfColumns(senderAddress, items[1], items[0] + suffix);
    // The sort of the scan's lines needs every key; a sender address without four numeric parts
    // would fail it for every line of the scan.
    if (line.isEmpty() || !HasSortKey(line)) {
        return QString();
    }
    return line;
}

QString QueryLine(const QString& reply, const QString& senderAddress, const QString& queriedAddress,
                  const QString& suffix) {
    QString text = reply;
    QString sender = senderAddress;
    if (!IsInstrumentReply(text)) {
        text = QStringLiteral("ZQ40 OldModel");
    }
    if (sender.isEmpty()) {
        sender = queriedAddress;
    }
    const QStringList items = SplitCommaText(text);
    if (items.size() < 2) {
        return QString();
    }
    return LineOfColumns(sender, items[1], items[0] + suffix);
}

std::uint16_t ReadCodePage(const QString& reply) {
    const QString text = TrimReply(reply);
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] == QLatin1Char(' ')) {
        ++i;
    }
    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    if (i == n) {
        return 0; // empty, blanks only, or a sign alone
    }
    // The magnitude is capped just past the signed 32-bit range, so that a long run of digits
    // costs no more than its reading.
    constexpr std::int64_t limit = std::int64_t{1} << 31;
    std::int64_t magnitude = 0;
    for (; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9') {
            return 0;
        }
        magnitude = std::min(magnitude * 10 + (c - u'0'), limit + 1);
    }
    if (magnitude > (negative ? limit : limit - 1)) {
        return 0;
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    return static_cast<std::uint16_t>(static_cast<std::uint64_t>(value) & 0xFFFFu);
}

} // namespace pondrel
