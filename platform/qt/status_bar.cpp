#include "platform/qt/status_bar.h"

#include "platform/qt/application.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <qdrawutil.h>

namespace pondrel {

namespace {

// A panel: its text on a sunken frame one pixel wide, drawn as the platform's status bars draw
// theirs (the widget styles draw a panel frame each in their own way). The frame is drawn over
// the text, so a text too long for its panel ends inside the frame.
class PanelLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* event) override {
        QLabel::paintEvent(event);
        QPainter painter(this);
        qDrawShadePanel(&painter, rect(), palette(), true, 1);
    }
};

QAccessibleInterface* StatusBarAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String(PanelStatusBar::staticMetaObject.className()) &&
        object->isWidgetType()) {
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::StatusBar);
    }
    return nullptr;
}

} // namespace

PanelStatusBar::PanelStatusBar(QWidget* parent) : QWidget(parent), panels_(2) {
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(StatusBarAccessible);
        return true;
    }();
    (void)factoryInstalled;

    for (std::size_t i = 0; i < panels_.size(); ++i) {
        auto* label = new PanelLabel(this);
        label->setObjectName(QStringLiteral("Panel%1").arg(i));
        label->setContentsMargins(3, 1, 3, 1); // the text inside the frame, three pixels in
        label->setTextFormat(Qt::PlainText);
        panels_[i].label = label;
        SetPanelAlignment(static_cast<int>(i), Qt::AlignLeft);
    }
    LayOut();
}

QString PanelStatusBar::PanelText(int index) const {
    return panels_.at(static_cast<std::size_t>(index)).label->text();
}

void PanelStatusBar::SetPanelText(int index, const QString& text) {
    panels_.at(static_cast<std::size_t>(index)).label->setText(text);
}

int PanelStatusBar::PanelWidth(int index) const {
    return panels_.at(static_cast<std::size_t>(index)).width;
}

void PanelStatusBar::SetPanelWidth(int index, int width) {
    panels_.at(static_cast<std::size_t>(index)).width = width;
    LayOut();
}

Qt::Alignment PanelStatusBar::PanelAlignment(int index) const {
    return panels_.at(static_cast<std::size_t>(index)).alignment;
}

void PanelStatusBar::SetPanelAlignment(int index, Qt::Alignment alignment) {
    Panel& panel = panels_.at(static_cast<std::size_t>(index));
    panel.alignment = alignment;
    panel.label->setAlignment(alignment | Qt::AlignVCenter);
}

void PanelStatusBar::setPanel1Centred(bool centred) {
    SetPanelAlignment(1, centred ? Qt::AlignHCenter : Qt::AlignLeft);
}

QRect PanelStatusBar::PanelRect(int index) const {
    int left = 0;
    for (int i = 0; i < index; ++i) {
        left += PanelWidth(i);
    }
    const bool last = index == PanelCount() - 1;
    const int width = last ? std::max(0, this->width() - left) : PanelWidth(index);
    return QRect(left, 0, width, height());
}

void PanelStatusBar::LayOut() {
    for (int i = 0; i < PanelCount(); ++i) {
        QLabel* label = panels_[static_cast<std::size_t>(i)].label;
        const QRect r = PanelRect(i);
        // Two pixels of space above the panels and between them, as the platform's status bars
        // leave them.
        const QRect frame = r.adjusted(0, 2, i == PanelCount() - 1 ? 0 : -2, 0);
        label->setGeometry(frame);
        label->setVisible(r.width() > 0);
    }
}

void PanelStatusBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayOut();
    if (OnResize) {
        RunHandler(OnResize);
    }
}

} // namespace pondrel
