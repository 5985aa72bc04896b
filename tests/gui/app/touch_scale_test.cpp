// Touches at a fractional scale. CTest runs these cases with QT_SCALE_FACTOR=1.5, where the
// pointer on a whole pixel of the screen lies between two pixels of the picture (screen pixel
// 16 is at 10.67): the touch names the picture's pixel under the pointer, the whole part of its
// position.

#include "platform/qt/picture.h"
#include "tests/gui/app/instrument.h"
#include "tests/support/case_name.h"
#include "tests/support/qt/modal_driver.h"
#include "ui_main_form.h"

#include <gtest/gtest.h>
#include <vector>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QWindow>

namespace pondrel::testing {
namespace {

constexpr qreal Scale = 1.5;

// A press and release of the left button at a place of the window's own coordinates, as the
// window system delivers it: the road of QTest's clicks, at a place between whole pixels.
void ClickAt(QWidget& window, QPointF at) {
    QWindow* handle = window.windowHandle();
    const QPointF global = handle->mapToGlobal(at);
    // Far enough from the last click that no double click is made of it.
    QTest::lastMouseTimestamp += QTest::mouseDoubleClickInterval;
    qt_handleMouseEvent(handle, at, global, Qt::LeftButton, Qt::LeftButton,
                        QEvent::MouseButtonPress, {}, QTest::lastMouseTimestamp);
    qt_handleMouseEvent(handle, at, global, Qt::NoButton, Qt::LeftButton,
                        QEvent::MouseButtonRelease, {}, ++QTest::lastMouseTimestamp);
    QCoreApplication::processEvents();
}

// The length of that many pixels of the screen, in pixels of the picture.
constexpr qreal ScreenPixels(int count) {
    return count / Scale;
}

struct PressCase {
    const char* name;
    QPointF at; // in the picture
    QPoint pixel;
};

// The picture lies at (104, 1) of its window, as in the main window.
const PressCase Presses[] = {
    {"TopLeftCorner", {0, 0}, {0, 0}},
    {"OneScreenPixelPastTheCorner", {ScreenPixels(1), ScreenPixels(1)}, {0, 0}},
    {"TwoThirdsIntoAPixel", {ScreenPixels(16), ScreenPixels(121)}, {10, 80}},
    {"JustBelowTheNextPixel", {10.99, 5.99}, {10, 5}},
    {"OnAPixelBoundary", {11, 6}, {11, 6}},
    {"AThirdIntoTheLastPixel", {ScreenPixels(719), ScreenPixels(359)}, {479, 239}},
    // Qt gives a press to the widget under its rounded position, so these, beside the picture,
    // come to it. The window's second row of screen pixels lies across the picture's top edge.
    {"ScreenPixelAcrossTheTopEdge", {ScreenPixels(16), ScreenPixels(1) - 1}, {10, 0}},
    {"JustLeftOfTheLeftEdge", {-0.4, 100.5}, {0, 100}},
};

// A picture of the main window's size and place, in a window of its own.
class PictureWindow : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(600, 260);
        picture = new Picture(&window);
        picture->setGeometry(104, 1, 480, 240);
        picture->OnMouseDown = [this](Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y) {
            ASSERT_EQ(button, Qt::LeftButton);
            pressed.emplace_back(x, y);
        };
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_EQ(window.devicePixelRatioF(), Scale)
            << "run with QT_SCALE_FACTOR=1.5 in the environment, as CTest does";
    }

    QWidget window;
    Picture* picture = nullptr;
    std::vector<QPoint> pressed;
};

class PictureAtScale : public PictureWindow, public ::testing::WithParamInterface<PressCase> {};

TEST_P(PictureAtScale, PressNamesThePixelUnderThePointer) {
    const PressCase& row = GetParam();
    ClickAt(window, QPointF(picture->pos()) + row.at);
    EXPECT_EQ(pressed, std::vector<QPoint>{row.pixel});
}

INSTANTIATE_TEST_SUITE_P(Rows, PictureAtScale, ::testing::ValuesIn(Presses), CaseName{});

// Events sent to the picture itself: one whose position has kept its fraction, and QTest's, whose
// scene position is the widget's own position rather than the window's.
TEST_F(PictureWindow, PressesSentToThePictureNameTheirPixel) {
    const QPointF at(479.99, 239.99);
    const QPointF scene = at + QPointF(picture->pos());
    QMouseEvent press(QEvent::MouseButtonPress, at, scene, window.mapToGlobal(scene),
                      Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(picture, &press);
    QTest::mousePress(picture, Qt::LeftButton, {}, QPoint(100, 50));
    EXPECT_EQ(pressed, (std::vector<QPoint>{{479, 239}, {100, 50}}));
}

// The whole road: the press on the main window's picture becomes the touch of that pixel.
using LinkAtScale = MainWindowTest;

TEST_F(LinkAtScale, TouchCarriesThePixelUnderThePointer) {
    ASSERT_EQ(form->devicePixelRatioF(), Scale)
        << "run with QT_SCALE_FACTOR=1.5 in the environment, as CTest does";
    Connect();
    const QPointF picture = form->ui->Img->pos();
    ClickAt(*form, picture + QPointF(ScreenPixels(151), 5.99));            // 100.67, 5.99
    ClickAt(*form, picture + QPointF(ScreenPixels(31), ScreenPixels(76))); // 20.67, 50.67
    const QByteArray touches = QByteArray::fromHex("4c434453000c0000100200640005000000000000"
                                                   "4c434453000c0000100200140032000000000000");
    ASSERT_TRUE(WaitFor([&] { return instrument.Received().size() >= touches.size(); }));
    QTest::qWait(50);
    EXPECT_EQ(instrument.Received(), touches);
}

} // namespace
} // namespace pondrel::testing
