#include "platform/qt/spin_edit.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace pondrel {
namespace {

bool IsSign(QChar c) {
    return c == u'+' || c == u'-';
}

bool IsDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// A sign at most, then digits: the number, or nothing. However many digits there are, the
// number is held just beyond the range of int, so that it still comes to the right end of any
// range and no arithmetic overflows.
std::optional<long long> WholeNumber(const QString& text) {
    constexpr long long beyond = static_cast<long long>(std::numeric_limits<int>::max()) + 1;
    qsizetype at = 0;
    const bool negative = !text.isEmpty() && text.front() == u'-';
    if (!text.isEmpty() && IsSign(text.front())) {
        ++at;
    }
    if (at == text.size()) {
        return std::nullopt;
    }
    long long number = 0;
    for (; at < text.size(); ++at) {
        if (!IsDigit(text[at])) {
            return std::nullopt;
        }
        number = std::min(number * 10 + (text[at].unicode() - u'0'), beyond);
    }
    return negative ? -number : number;
}

} // namespace

SpinEdit::SpinEdit(QWidget* parent) : QSpinBox(parent) {}

int SpinEdit::ValueOf(const QString& text) const {
    const std::optional<long long> number = WholeNumber(text);
    if (!number) {
        return minimum();
    }
    return static_cast<int>(std::clamp<long long>(*number, minimum(), maximum()));
}

QValidator::State SpinEdit::validate(QString& input, int&) const {
    if (!std::all_of(input.cbegin(), input.cend(),
                     [](QChar c) { return IsDigit(c) || IsSign(c); })) {
        return QValidator::Invalid;
    }
    const std::optional<long long> number = WholeNumber(input);
    return number && *number >= minimum() && *number <= maximum() ? QValidator::Acceptable
                                                                  : QValidator::Intermediate;
}

void SpinEdit::fixup(QString& input) const {
    input = textFromValue(ValueOf(input));
}

int SpinEdit::valueFromText(const QString& text) const {
    return ValueOf(text);
}

QString SpinEdit::textFromValue(int value) const {
    return QString::number(value);
}

} // namespace pondrel
