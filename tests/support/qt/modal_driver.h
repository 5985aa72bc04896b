#pragma once

// Answers the modal windows that the code under test opens, from the event loop that the modal
// window runs itself: each new modal widget is handed once to the answer function, which must
// close it, or once each time it is shown for a driver that runs across several showings of the
// same window. Message boxes are recorded on the way.

#include "tests/support/qt/wait_for.h"

#include <functional>
#include <vector>

#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QTimer>

namespace pondrel::testing {

struct SeenBox {
    QMessageBox::Icon icon;
    QString caption;
    QString text;
};

class ModalDriver {
public:
    using Answer = std::function<void(QWidget* modal)>;
    // Once: a window is answered once in its life. EachShowing: a window that was hidden is
    // answered anew when it is shown again (a dialog that each press of a button reopens).
    enum class Repeat { Once, EachShowing };

    // Without an answer function, message boxes are answered with their first button.
    explicit ModalDriver(Answer answer = {}, Repeat repeat = Repeat::Once);

    const std::vector<SeenBox>& Boxes() const { return boxes_; }

    // Presses the box's button of that role, or its first button when it has none.
    static void Press(QMessageBox* box, QMessageBox::StandardButton button);

private:
    void Poll();

    Answer answer_;
    Repeat repeat_;
    QTimer poll_;
    std::vector<QPointer<QWidget>> handled_;
    std::vector<SeenBox> boxes_;
};

} // namespace pondrel::testing
