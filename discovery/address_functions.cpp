#include "discovery/address_functions.h"

#include <algorithm>
#include <cstring>

namespace pondrel {

namespace {

constexpr Ipv4 NoAddress = 0xFFFFFFFFu;

// The value of a digit in the base, or -1 when the character is none of its digits.
int DigitValue(char16_t c, int base) {
    int value = -1;
    if (c >= u'0' && c <= u'9') {
        value = c - u'0';
    } else if (base == 16 && c >= u'a' && c <= u'f') {
        value = c - u'a' + 10;
    } else if (base == 16 && c >= u'A' && c <= u'F') {
        value = c - u'A' + 10;
    }
    return value < base ? value : -1;
}

bool IsSpace(char16_t c) {
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

// The address as a host-order number by the classic reading of inet_addr: one to four parts
// joined by full stops, each decimal, octal after a leading 0 or hexadecimal after 0x; every part
// but the last is one byte, and the last fills the bytes that the others leave. The text ends at
// its end, at a NUL or at a white-space character, after which anything may follow.
bool ReadAddress(const QString& text, std::uint32_t& host) {
    std::uint64_t parts[4] = {};
    int count = 0;
    qsizetype i = 0;
    auto at = [&text](qsizetype k) { return k < text.size() ? text[k].unicode() : u'\0'; };
    for (;;) {
        if (DigitValue(at(i), 10) < 0) {
            return false;
        }
        int base = 10;
        if (at(i) == u'0') {
            ++i;
            base = 8;
            if (at(i) == u'x' || at(i) == u'X') {
                ++i;
                base = 16;
                if (DigitValue(at(i), 16) < 0) {
                    return false; // "0x" with no digit after it
                }
            }
        }
        std::uint64_t value = 0;
        for (;;) {
            const char16_t c = at(i);
            const int digit = DigitValue(c, base);
            if (digit < 0) {
                if (base == 8 && (c == u'8' || c == u'9')) {
                    return false;
                }
                break;
            }
            value = value * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
            if (value > 0xFFFFFFFFu) {
                return false;
            }
            ++i;
        }
        parts[count++] = value;
        if (at(i) != u'.') {
            break;
        }
        if (count == 4) {
            return false;
        }
        ++i;
    }
    const char16_t stop = at(i);
    if (stop != u'\0' && !IsSpace(stop)) {
        return false;
    }
    for (int k = 0; k + 1 < count; ++k) {
        if (parts[k] > 0xFF) {
            return false;
        }
    }
    const int lastBits = 8 * (5 - count);
    if (lastBits < 32 && parts[count - 1] >> lastBits != 0) {
        return false;
    }
    std::uint32_t value = static_cast<std::uint32_t>(parts[count - 1]);
    for (int k = 0; k + 1 < count; ++k) {
        value |= static_cast<std::uint32_t>(parts[k]) << (24 - 8 * k);
    }
    host = value;
    return true;
}

} // namespace

Ipv4 InetAddr(const QString& text) {
    std::uint32_t host = 0;
    if (!ReadAddress(text, host)) {
        return NoAddress;
    }
    const std::uint8_t bytes[4] = {
        static_cast<std::uint8_t>(host >> 24), static_cast<std::uint8_t>(host >> 16),
        static_cast<std::uint8_t>(host >> 8), static_cast<std::uint8_t>(host)};
    Ipv4 address = 0;
    std::memcpy(&address, bytes, sizeof address);
    return address;
}

QString InetNtoa(Ipv4 address) {
    std::uint8_t bytes[4];
    std::memcpy(bytes, &address, sizeof bytes);
    const QChar dot = QLatin1Char('.');
    return QString::number(bytes[0]) + dot + QString::number(bytes[1]) + dot +
           QString::number(bytes[2]) + dot + QString::number(bytes[3]);
}

void GetLocalAddrList(NetworkServices& services, QStringList& list) {
    list.clear();
    const auto table = services.AddressTable();
    if (!table) {
        return;
    }
    const QChar comma = QLatin1Char(',');
    for (const AddressRow& row : *table) {
        list.append(InetNtoa(row.address) + comma + InetNtoa(row.mask) + comma +
                    InetNtoa(row.broadcast));
    }
}

bool IsLocalSubnet(NetworkServices& services, const QString& address) {
    const auto table = services.AddressTable();
    if (!table) {
        return false;
    }
    const Ipv4 ip = InetAddr(address);
    return std::any_of(table->begin(), table->end(), [ip](const AddressRow& row) {
        return row.mask != 0 && (ip & row.mask) == (row.address & row.mask);
    });
}

bool FindArpEntry(NetworkServices& services, Ipv4 address, NeighbourRow& row) {
    const auto table = services.NeighbourTable();
    if (!table) {
        return false;
    }
    const auto found = std::find_if(table->begin(), table->end(), [address](const NeighbourRow& r) {
        return r.address == address;
    });
    if (found == table->end()) {
        return false;
    }
    row = *found;
    return true;
}

bool GetMacAddress(NetworkServices& services, const QString& address,
                   HardwareAddress& hardwareAddress) {
    const Ipv4 ip = InetAddr(address);
    // The answer must come from a fresh request, not from the cache. Without the right to change
    // the table the deletion fails, and so it does for an administrator's static entry, which
    // the system keeps; the request goes out all the same.
    NeighbourRow cached;
    if (FindArpEntry(services, ip, cached)) {
        services.DeleteNeighbour(cached);
    }
    const std::optional<ArpAnswer> answer = services.SendArp(ip);
    if (!answer || answer->length != static_cast<int>(hardwareAddress.size())) {
        return false;
    }
    std::copy_n(answer->bytes.begin(), hardwareAddress.size(), hardwareAddress.begin());
    return true;
}

QString MacToText(const HardwareAddress& hardwareAddress) {
    QString text;
    text.reserve(17);
    for (std::size_t i = 0; i < hardwareAddress.size(); ++i) {
        if (i != 0) {
            text += QLatin1Char('-');
        }
        text +=
            QString::number(hardwareAddress[i], 16).rightJustified(2, QLatin1Char('0')).toUpper();
    }
    return text;
}

QString GetModelName(NetworkServices& services, const QString& address) {
    HardwareAddress mac{};
    if (!GetMacAddress(services, address, mac)) {
        return QString();
    }
    if (HasPrefix(mac, Zq85FamilyPrefix)) {
        return QStringLiteral("ZQ-85");
    }
    if (HasPrefix(mac, OlderFamilyPrefix)) {
        QString name;
        switch (mac[3]) {
        case 1:
            name = QStringLiteral("ZQ-40");
            break;
        case 2:
            name = QStringLiteral("ZQ-40F");
            break;
        case 3:
            name = QStringLiteral("ZQ-62");
            break;
        case 9:
            name = QStringLiteral("ZQ-93");
            break;
        default:
            return MacToText(mac);
        }
        return name + QStringLiteral(" No.") + QString::number(mac[4] * 256 + mac[5]);
    }
    return MacToText(mac);
}

} // namespace pondrel
