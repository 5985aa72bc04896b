// Datagrams of any bytes along the way of an instrument's reply: decoded from code page 932,
// normalised and split as the scan reads them, made into scan and query lines, sorted, and read
// as a code page. What must hold: nothing fails but the sort of lines that no scan listed; every
// line made has its three items, the address it was made for and, from a scan, its key; and the
// sort of the scan's lines orders them.
#include "discovery/candidate_lines.h"
#include "discovery/replies.h"
#include "fuzz/check.h"
#include "platform/net/sjis_encoding.h"

#include <cstdio>
#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>
#include <string>

namespace {

using namespace pondrel;

using pondrel::fuzz::Check;

constexpr std::size_t LargestDatagram = 65507;

// One input in sixteen has its first non-empty datagram repeated to the largest size: long texts
// without long inputs, where a cost beyond linear would show as a slow unit. The others stay
// short, so the fuzzer keeps its pace.
QByteArray Datagram(FuzzedDataProvider& fdp, bool& amplify) {
    const std::string bytes = fdp.ConsumeRandomLengthString(LargestDatagram);
    QByteArray datagram(bytes.data(), static_cast<qsizetype>(bytes.size()));
    if (amplify && !datagram.isEmpty()) {
        amplify = false;
        while (datagram.size() < static_cast<qsizetype>(LargestDatagram)) {
            datagram.append(datagram);
        }
        datagram.truncate(static_cast<qsizetype>(LargestDatagram));
    }
    return datagram;
}

QString ShortText(FuzzedDataProvider& fdp, const SjisEncoding& sjis) {
    const std::string bytes = fdp.ConsumeRandomLengthString(64);
    return sjis.GetString(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

HardwareAddress Mac(FuzzedDataProvider& fdp) {
    HardwareAddress mac{};
    for (auto& b : mac) {
        b = fdp.ConsumeIntegral<std::uint8_t>();
    }
    return mac;
}

void CheckTrimmed(const QString& text, const QString& trimmed) {
    Check(text.startsWith(trimmed));
    Check(trimmed.isEmpty() || trimmed.back().unicode() > 32);
    for (qsizetype i = trimmed.size(); i < text.size(); ++i) {
        Check(text[i].unicode() <= 32);
    }
}

// The dialog reads the model item and the address item of its lines: the address must be the
// one that the line was made for, as its own item reads.
void CheckListed(const QString& line, const QString& address) {
    Check(SplitCommaText(line).size() == 3);
    Check(!GetItem(line, 1).isEmpty());
    Check(!GetItem(line, 2).isEmpty());
    Check(GetItem(line, 2) == SplitCommaText(address).value(0));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const SjisEncoding sjis;
    FuzzedDataProvider fdp(data, size);
    const int zone = fdp.ConsumeIntegralInRange<int>(0, 255);
    bool amplify = fdp.ConsumeIntegralInRange<int>(0, 15) == 1;

    QStringList listed;
    QStringList received;
    while (fdp.remaining_bytes() > 0 && listed.size() < 300) {
        const QString text = sjis.GetString(Datagram(fdp, amplify));
        // Mostly what the UDP client gives, a dotted address; now and then any text.
        const QString sender = fdp.ConsumeIntegralInRange<int>(0, 7) != 0
                                   ? InetNtoa(fdp.ConsumeIntegral<Ipv4>())
                                   : ShortText(fdp, sjis);
        const QString suffix = SerialSuffix(Mac(fdp));
        received.append(text);

        CheckTrimmed(text, TrimReply(text));
        const QString reply = NormaliseScanReply(text);
        if (!reply.isEmpty() && IsInstrumentReply(reply)) {
            const QString line = ScanLine(reply, sender, suffix);
            if (!line.isEmpty()) {
                CheckListed(line, sender);
                Check(HasSortKey(line));
                listed.append(line);
            }
        }
        IsInZone(sender, zone);

        // The typed address: the sender's, none, or whatever was typed; and whether anything came.
        const int typed = fdp.ConsumeIntegralInRange<int>(0, 2);
        const QString queried = typed == 0 ? sender : typed == 1 ? QString() : ShortText(fdp, sjis);
        const QString from = fdp.ConsumeBool() ? sender : QString();
        const QString line = QueryLine(text, from, queried, suffix);
        if (!line.isEmpty()) {
            CheckListed(line, from.isEmpty() ? queried : from);
        }

        SplitDelimited(text, QLatin1Char('.'));
        SplitDelimited(text, QChar(fdp.ConsumeIntegral<char16_t>()));
        ReadCodePage(text);
    }

    // The lines of a scan always sort, and then ascend by their keys.
    SortLines(listed);
    for (qsizetype i = 1; i < listed.size(); ++i) {
        Check(CompareLines(listed, i - 1, i) <= 0);
    }

    // Lines of any text may have no key: then the sort fails and leaves the list as it was.
    const QStringList before = received;
    try {
        SortLines(received);
    } catch (const LineKeyError&) {
        Check(received == before);
    }
    return 0;
}
