#pragma once

// A number field with up and down arrows that takes what is typed and brings it into its range
// later, rather than refusing the keystroke. A plain QSpinBox of 0 to 255 refuses the last key
// of "300" and leaves 30; this field keeps "300" as typed and shows 255 once it takes the text:
// when it loses the focus, on Enter, or when an arrow steps it. A text that is no whole number
// (nothing, a sign alone, "2-5") is taken as the minimum.
//
// Only the characters of a whole number can be typed: the digits 0 to 9 and the signs. A typed
// text that is a number in the range is taken at once; any other waits, and value() keeps the
// last number taken until then. A reader that must see what is typed now (a press that leaves
// the focus in the field) calls interpretText() first.
//
// The field has no prefix, suffix or special-value text, and shows its numbers in plain digits
// whatever the locale.

#include <QSpinBox>
#include <QString>
#include <QValidator>

namespace pondrel {

class SpinEdit : public QSpinBox {
    Q_OBJECT

public:
    explicit SpinEdit(QWidget* parent = nullptr);

    // The number that a text of the field stands for: a whole number brought into the range,
    // the minimum for any other text.
    int ValueOf(const QString& text) const;

protected:
    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;
    int valueFromText(const QString& text) const override;
    QString textFromValue(int value) const override;
};

} // namespace pondrel
