#include "platform/picture.h"

#include "platform/application.h"

#include <QMouseEvent>
#include <QPainter>

namespace pondrel {

Picture::Picture(QWidget* parent) : QWidget(parent) {}

void Picture::SetPicture(int width, int height,
                         const std::function<const std::uint32_t*(int y)>& rowOf) {
    width_ = width;
    height_ = height;
    pixels_.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    image_ = QImage(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        const std::uint32_t* from = rowOf(y);
        std::uint32_t* copy = pixels_.data() + static_cast<std::ptrdiff_t>(y) * width;
        auto* shown = reinterpret_cast<QRgb*>(image_.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const std::uint32_t c = from[x];
            copy[x] = c;
            shown[x] = qRgb(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                            static_cast<int>((c >> 16) & 0xFF));
        }
    }
    update();
}

void Picture::paintEvent(QPaintEvent*) {
    if (image_.isNull()) {
        return;
    }
    QPainter painter(this);
    painter.drawImage(0, 0, image_);
}

void Picture::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (OnMouseDown) {
        RunHandler([&] { OnMouseDown(event->button(), event->modifiers(), at.x(), at.y()); });
    }
}

} // namespace pondrel
