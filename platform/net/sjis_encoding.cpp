#include "platform/net/sjis_encoding.h"

#include <cerrno>
#include <iconv.h>
#include <stdexcept>

namespace pondrel {

namespace {

const iconv_t NoConverter = reinterpret_cast<iconv_t>(-1);

// Runs one conversion over the whole input. At a sequence that the converter refuses, `refused`
// writes its stand-in and says how many input bytes to step over; the conversion goes on after
// them, so no input stops it.
template <class Refused>
QByteArray Convert(iconv_t cd, const QByteArray& input, Refused&& refused) {
    QByteArray output;
    output.reserve(input.size() * 2 + 8);
    char buffer[1024];
    char* in = const_cast<char*>(input.constData());
    std::size_t inLeft = static_cast<std::size_t>(input.size());
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    while (inLeft > 0) {
        char* out = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t done = iconv(cd, &in, &inLeft, &out, &outLeft);
        output.append(buffer, static_cast<qsizetype>(out - buffer));
        if (done != static_cast<std::size_t>(-1)) {
            break;
        }
        if (errno == E2BIG) {
            continue;
        }
        // EILSEQ or EINVAL (a sequence cut off at the end): skip what was refused.
        const std::size_t skip = std::min<std::size_t>(refused(output, in, inLeft), inLeft);
        in += skip;
        inLeft -= skip;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    char* out = buffer;
    std::size_t outLeft = sizeof buffer;
    iconv(cd, nullptr, nullptr, &out, &outLeft);
    output.append(buffer, static_cast<qsizetype>(out - buffer));
    return output;
}

// The length of the UTF-8 sequence that begins with `lead` (1 for a byte that begins none).
std::size_t Utf8Length(unsigned char lead) {
    if (lead >= 0xF0) {
        return 4;
    }
    if (lead >= 0xE0) {
        return 3;
    }
    if (lead >= 0xC0) {
        return 2;
    }
    return 1;
}

} // namespace

void SjisEncoding::ConverterClose::operator()(void* converter) const {
    iconv_close(static_cast<iconv_t>(converter));
}

SjisEncoding::SjisEncoding() {
    // iconv_open reports a missing converter by (iconv_t)-1, which must never reach the deleter.
    auto openConverter = [](const char* to, const char* from) {
        const iconv_t converter = iconv_open(to, from);
        return Converter(converter == NoConverter ? nullptr : converter);
    };
    ToSjis = openConverter("CP932", "UTF-8");
    FromSjis = openConverter("UTF-8", "CP932");
    if (ToSjis == nullptr || FromSjis == nullptr) {
        throw std::runtime_error("code page 932 is not available");
    }
}

QByteArray SjisEncoding::GetBytes(const QString& text) const {
    return Convert(static_cast<iconv_t>(ToSjis.get()), text.toUtf8(),
                   [](QByteArray& output, const char* at, std::size_t) {
                       output.append('?');
                       return Utf8Length(static_cast<unsigned char>(*at));
                   });
}

QString SjisEncoding::GetString(const QByteArray& bytes) const {
    const QByteArray utf8 = Convert(static_cast<iconv_t>(FromSjis.get()), bytes,
                                    [](QByteArray& output, const char*, std::size_t) {
                                        output.append("\xEF\xBF\xBD"); // U+FFFD
                                        return std::size_t{1};
                                    });
    return QString::fromUtf8(utf8);
}

} // namespace pondrel
