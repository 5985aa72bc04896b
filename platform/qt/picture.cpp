#include "platform/qt/picture.h"

#include "platform/qt/application.h"

#include <algorithm>
#include <cmath>

#include <QMouseEvent>
#include <QPainter>

namespace pondrel {

Picture::Picture(QWidget* parent) : QWidget(parent) {}

void Picture::SetPicture(int width, int height,
                         const std::function<const std::uint32_t*(int y)>& rowOf) {
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    const auto rowLength = static_cast<std::size_t>(width_);
    pixels_.resize(rowLength * static_cast<std::size_t>(height_));
    for (int y = 0; y < height_; ++y) {
        std::copy_n(rowOf(y), rowLength, pixels_.begin() + static_cast<std::ptrdiff_t>(y) * width_);
    }
    imageStale_ = true;
    update();
}

void Picture::UpdateImage() {
    if (!imageStale_) {
        return;
    }
    imageStale_ = false;
    if (width_ == 0 || height_ == 0) {
        image_ = QImage();
        return;
    }
    // The image is kept from paint to paint and made anew only when the size changes.
    if (image_.width() != width_ || image_.height() != height_) {
        image_ = QImage(width_, height_, QImage::Format_RGB32);
    }
    for (int y = 0; y < height_; ++y) {
        const std::uint32_t* from = pixels_.data() + static_cast<std::ptrdiff_t>(y) * width_;
        auto* shown = reinterpret_cast<QRgb*>(image_.scanLine(y));
        for (int x = 0; x < width_; ++x) {
            const std::uint32_t c = from[x];
            shown[x] = qRgb(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                            static_cast<int>((c >> 16) & 0xFF));
        }
    }
}

void Picture::paintEvent(QPaintEvent*) {
    UpdateImage();
    if (image_.isNull()) {
        return;
    }
    QPainter painter(this);
    painter.drawImage(0, 0, image_);
}

// At a fractional scale the pointer lies between whole pixels: at 10.7 it is on pixel 10, which
// the rounded position would put at 11. Qt hands a widget its position rounded, but the event's
// scene position, in the window's coordinates, keeps the fraction.
QPoint Picture::PixelAt(const QMouseEvent& event) const {
    QPointF at = mapFrom(window(), event.scenePosition());
    // Rounding moved the position by half a pixel at most. An event whose scene position lies
    // farther off was made without one (QTest's events for a widget carry its own position
    // there), and its position is all there is.
    constexpr qreal halfPixel = 0.5 + 1e-9;
    const QPointF off = at - event.position();
    if (std::abs(off.x()) > halfPixel || std::abs(off.y()) > halfPixel) {
        at = event.position();
    }
    // Qt gives the press to the widget that the rounded position is on, so the pointer may be up
    // to half a pixel beyond the edge: the press is on the picture all the same, at its edge.
    const int x = std::clamp(static_cast<int>(std::floor(at.x())), 0, std::max(width() - 1, 0));
    const int y = std::clamp(static_cast<int>(std::floor(at.y())), 0, std::max(height() - 1, 0));
    return {x, y};
}

void Picture::mousePressEvent(QMouseEvent* event) {
    const QPoint at = PixelAt(*event);
    if (OnMouseDown) {
        RunHandler([&] { OnMouseDown(event->button(), event->modifiers(), at.x(), at.y()); });
    }
}

} // namespace pondrel
