/*
 * Shows a picture of 32-bit pixels in a widget and passes mouse presses to OnMouseDown. SetPicture
 * copies the pixels and marks the image stale; paintEvent then rebuilds the QImage once from the
 * copy before drawing it at the widget's top-left corner.
 */
#include "platform/picture.h"

#include "platform/application.h"

#include <algorithm>

#include <QMouseEvent>
#include <QPainter>

namespace pondrel {

Picture::Picture(QWidget* parent) : QWidget(parent) {}

void Picture::SetPicture(int width, int height,
                         const std::function<const std::uint32_t*(int y)>& rowOf) {
    // Negative sizes clamp to 0, which leaves an empty picture that paints nothing.
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    const auto rowLength = static_cast<std::size_t>(width_);
    pixels_.resize(rowLength * static_cast<std::size_t>(height_));
    for (int y = 0; y < height_; ++y) {
        // rowOf is called once for each row, and each row it returns must hold at least width
        // pixels.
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
            // The low byte is red, the next green, the third blue, and the top byte is dropped:
            // 0x00FF0000 becomes qRgb(0, 0, 255), which is pure blue.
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

void Picture::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (OnMouseDown) {
        // Runs the handler through RunHandler, so an exception from it is shown instead of
        // reaching Qt.
        RunHandler([&] { OnMouseDown(event->button(), event->modifiers(), at.x(), at.y()); });
    }
}

} // namespace pondrel
