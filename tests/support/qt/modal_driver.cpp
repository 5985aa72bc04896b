#include "tests/support/qt/modal_driver.h"

#include <algorithm>

#include <QAbstractButton>
#include <QApplication>

namespace pondrel::testing {

ModalDriver::ModalDriver(Answer answer, Repeat repeat)
    : answer_(std::move(answer)), repeat_(repeat) {
    QObject::connect(&poll_, &QTimer::timeout, [this] { Poll(); });
    poll_.start(10);
}

void ModalDriver::Press(QMessageBox* box, QMessageBox::StandardButton button) {
    QAbstractButton* target = box->button(button);
    if (target == nullptr && !box->buttons().isEmpty()) {
        target = box->buttons().constFirst();
    }
    if (target != nullptr) {
        target->click();
    }
}

void ModalDriver::Poll() {
    std::erase_if(handled_, [this](const QPointer<QWidget>& w) {
        return w.isNull() || (repeat_ == Repeat::EachShowing && !w->isVisible());
    });
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible()) {
        return;
    }
    if (std::any_of(handled_.begin(), handled_.end(),
                    [modal](const QPointer<QWidget>& w) { return w == modal; })) {
        return;
    }
    handled_.emplace_back(modal);
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (box != nullptr) {
        boxes_.push_back({box->icon(), box->windowTitle(), box->text()});
    }
    // The answer runs after this tick: it may open a modal window of its own, whose loop must
    // see the poll again (Qt does not fire a timer inside its own tick).
    QPointer<QWidget> target(modal);
    QMetaObject::invokeMethod(
        &poll_,
        [this, target] {
            if (target.isNull()) {
                return;
            }
            if (answer_) {
                answer_(target);
            } else if (auto* b = qobject_cast<QMessageBox*>(target.data())) {
                Press(b, QMessageBox::Ok);
            }
        },
        Qt::QueuedConnection);
}

} // namespace pondrel::testing
