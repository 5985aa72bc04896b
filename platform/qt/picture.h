#pragma once

// A picture control: shows an image one pixel for one pixel from its top-left corner and
// reports mouse presses on it. It holds its own copy of the image, taken from pixels of the
// window colour format (red in bits 0-7, green 8-15, blue 16-23); until the first copy it is
// empty and shows nothing.
//
// SetPicture may come many times between two paints (the main window sets the picture after
// every packet that it draws), so it only copies the rows and asks for a repaint; the image for
// the screen is made from the copy when the control is painted, once for however many copies
// came before. The readers below, every paint and grab() give the pixels of the last
// SetPicture. Nothing of the source is kept: it may change or go away once SetPicture returns.

#include <cstdint>
#include <functional>
#include <vector>

#include <QImage>
#include <QWidget>

namespace pondrel {

class Picture : public QWidget {
    Q_OBJECT
public:
    explicit Picture(QWidget* parent = nullptr);

    // Takes a copy of width x height pixels; rowOf(y) gives the width pixels of row y, for each
    // y from 0 to height - 1, during the call. Negative sizes count as 0.
    void SetPicture(int width, int height, const std::function<const std::uint32_t*(int y)>& rowOf);

    // The shown image in the window colour format, row by row; empty before the first
    // SetPicture.
    const std::vector<std::uint32_t>& Pixels() const { return pixels_; }
    int PictureWidth() const { return width_; }
    int PictureHeight() const { return height_; }

    // A press of a mouse button: which one, the modifier keys held, and the pixel under the
    // pointer, counted from the top-left corner (the whole part of the pointer's position).
    std::function<void(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y)>
        OnMouseDown;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    // The pixel under the pointer of a mouse event.
    QPoint PixelAt(const QMouseEvent& event) const;
    // Makes image_ from pixels_ when a SetPicture came since it was last made.
    void UpdateImage();

    std::vector<std::uint32_t> pixels_;
    int width_ = 0;
    int height_ = 0;
    QImage image_;            // pixels_ for the screen, as of the last paint
    bool imageStale_ = false; // pixels_ changed since image_ was made
};

} // namespace pondrel
