/*
 * Draws a row of text panels itself rather than through child widgets: each setter stores the
 * value and calls update(), and paintEvent places every panel through PanelRect, then draws its
 * sunken frame and its text. A resize runs OnResize, where the owner can set the panel widths.
 */
#include "platform/status_bar.h"

#include "platform/application.h"

#include <QPainter>
#include <QResizeEvent>
#include <qdrawutil.h>

namespace pondrel {

PanelStatusBar::PanelStatusBar(QWidget* parent) : QWidget(parent), panels_(2) {}

QString PanelStatusBar::PanelText(int index) const {
    return panels_.at(static_cast<std::size_t>(index)).text;
}

void PanelStatusBar::SetPanelText(int index, const QString& text) {
    panels_.at(static_cast<std::size_t>(index)).text = text;
    update();
}

int PanelStatusBar::PanelWidth(int index) const {
    return panels_.at(static_cast<std::size_t>(index)).width;
}

void PanelStatusBar::SetPanelWidth(int index, int width) {
    panels_.at(static_cast<std::size_t>(index)).width = width;
    update();
}

Qt::Alignment PanelStatusBar::PanelAlignment(int index) const {
    return panels_.at(static_cast<std::size_t>(index)).alignment;
}

void PanelStatusBar::SetPanelAlignment(int index, Qt::Alignment alignment) {
    panels_.at(static_cast<std::size_t>(index)).alignment = alignment;
    update();
}

void PanelStatusBar::setPanel1Centred(bool centred) {
    SetPanelAlignment(1, centred ? Qt::AlignHCenter : Qt::AlignLeft);
}

// Panel widths are summed from the left; the last panel's own width is ignored. Widths 100 and 50
// in a bar 300 wide give panel 1 the rectangle from x 100, 200 wide; in a bar 80 wide it is 0 wide
// and is not drawn.
QRect PanelStatusBar::PanelRect(int index) const {
    int left = 0;
    for (int i = 0; i < index; ++i) {
        left += PanelWidth(i);
    }
    const bool last = index == PanelCount() - 1;
    const int width = last ? std::max(0, this->width() - left) : PanelWidth(index);
    return QRect(left, 0, width, height());
}

void PanelStatusBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    for (int i = 0; i < PanelCount(); ++i) {
        const QRect r = PanelRect(i);
        if (r.width() <= 0) {
            continue;
        }
        // Two pixels of space between panels, as the platform's status bars leave them.
        const QRect frame = r.adjusted(0, 2, i == PanelCount() - 1 ? 0 : -2, 0);
        qDrawShadePanel(&painter, frame, palette(), true, 1);
        painter.save();
        // The clip keeps a long text inside the one-pixel border, and the text's own box is three
        // pixels in from the sides.
        painter.setClipRect(frame.adjusted(1, 1, -1, -1));
        painter.drawText(frame.adjusted(3, 1, -3, -1),
                         static_cast<int>(PanelAlignment(i) | Qt::AlignVCenter) |
                             Qt::TextSingleLine,
                         PanelText(i));
        painter.restore();
    }
}

void PanelStatusBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The widths OnResize sets go through SetPanelWidth, which asks for a repaint.
    if (OnResize) {
        RunHandler(OnResize);
    }
}

} // namespace pondrel
