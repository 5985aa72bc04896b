#include "app/main_form.h"
#include "tests/gui/app/instrument.h"
#include "tests/support/case_name.h"
#include "tests/support/qt/modal_driver.h"
#include "tests/support/save_conditions.h"
#include "ui_main_form.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

namespace pondrel::testing {
namespace {

// A BMP file read back: its size, bit depth and every pixel as a window colour.
struct ReadBack {
    int width = 0, height = 0, bitCount = 0;
    std::vector<std::uint32_t> pixels; // top row first

    std::uint32_t At(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)];
    }
};

std::uint32_t Le(const QByteArray& b, int at, int size) {
    std::uint32_t v = 0;
    for (int i = size - 1; i >= 0; --i) {
        v = (v << 8) | static_cast<std::uint8_t>(b[at + i]);
    }
    return v;
}

ReadBack ReadBmp(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray b = file.readAll();
    ReadBack r;
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') {
        ADD_FAILURE() << "not a BMP file";
        return r;
    }
    const int dataAt = static_cast<int>(Le(b, 10, 4));
    const int headerSize = static_cast<int>(Le(b, 14, 4));
    r.width = static_cast<int>(Le(b, 18, 4));
    r.height = static_cast<int>(Le(b, 22, 4));
    r.bitCount = static_cast<int>(Le(b, 28, 2));
    const int paletteAt = 14 + headerSize;
    const int stride = ((r.width * r.bitCount + 31) / 32) * 4;
    r.pixels.resize(static_cast<std::size_t>(r.width) * static_cast<std::size_t>(r.height));
    for (int y = 0; y < r.height; ++y) {
        const int row = dataAt + (r.height - 1 - y) * stride; // bottom-up
        for (int x = 0; x < r.width; ++x) {
            int index = 0;
            if (r.bitCount == 1) {
                index = (static_cast<std::uint8_t>(b[row + x / 8]) >> (7 - x % 8)) & 1;
            } else {
                index = static_cast<std::uint8_t>(b[row + x]);
            }
            const int entry = paletteAt + index * 4;
            r.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(r.width) +
                     static_cast<std::size_t>(x)] =
                Le(b, entry + 2, 1) | (Le(b, entry + 1, 1) << 8) | (Le(b, entry, 1) << 16);
        }
    }
    return r;
}

// The file of an unframed screenshot of the instrument's width x height screen: the back
// buffer where the screen and the picture meet, black beyond the picture.
void ExpectFileIsTheBackBuffer(const ReadBack& file, const Surface& back, int width, int height) {
    ASSERT_EQ(file.width, width);
    ASSERT_EQ(file.height, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            ASSERT_EQ(file.At(x, y), back.Pixel(x, y)) << x << "," << y; // 0 outside the buffer
        }
    }
}

QByteArray Contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The save dialog's answer: the name typed and confirmed; a question about replacing a file
// answered yes; before confirming, `meanwhile` runs with the dialog open.
ModalDriver::Answer SaveAs(const QString& path, std::function<void()> meanwhile = {}) {
    return [=](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            ModalDriver::Press(box,
                               box->button(QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok);
            return;
        }
        auto* files = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(files, nullptr);
        if (meanwhile) {
            meanwhile();
        }
        if (path.isEmpty()) {
            files->reject();
            return;
        }
        files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(path);
        static_cast<QDialog*>(files)->accept();
    };
}

struct ShotCase {
    const char* name;
    Parameters arguments;
    std::uint32_t colourCapability; // 0: a monochrome screen
    int width, height, bitCount;
    bool framed;
};

// Test names and failures show the row's name.
void PrintTo(const ShotCase& row, std::ostream* os) {
    *os << row.name;
}

const ShotCase Shots[] = {
    {"ColourScreen", {}, 5, 320, 240, 8, false},
    {"MonochromeInItsOwnColours", {}, 0, 320, 240, 8, false},
    {"MonochromeWhiteOnBlack", {"/wb"}, 0, 320, 240, 1, false},
    {"MonochromeBlackOnWhite", {"/bw"}, 0, 326, 246, 1, true},
    {"ColourScreenInBlackOnWhiteMode", {"/bw"}, 5, 320, 240, 8, false},
};

class Screenshot : public MainWindowTest, public ::testing::WithParamInterface<ShotCase> {
protected:
    Parameters Arguments() const override { return GetParam().arguments; }
    QTemporaryDir folder;
};

// The file holds the picture as it was when the button was pressed, cut to the instrument's
// screen: here the link drops while the dialog is open, and the picture turns black meanwhile.
TEST_P(Screenshot, SavesThePictureAsShownWhenPressed) {
    const ShotCase& shot = GetParam();
    Connect();
    Draw(Packet({SetupRecord(static_cast<std::uint16_t>(shot.width - (shot.framed ? 6 : 0)),
                             static_cast<std::uint16_t>(shot.height - (shot.framed ? 6 : 0)),
                             shot.colourCapability),
                 ClearRecord(0), RectRecord(10, 10, 40, 30, 3, 3),
                 RectRecord(400, 10, 470, 30, 1, 2)}));
    const std::vector<std::uint32_t> pressed = form->ui->Img->Pixels();

    const QString path = folder.filePath(QStringLiteral("shot"));
    ModalDriver driver(SaveAs(path, [&] {
        instrument.Hangup();
        WaitFor([&] { return !form->ClientSocket.Active(); });
    }));
    QTest::mouseClick(form->ui->ScreenShotBtn, Qt::LeftButton);
    ASSERT_FALSE(form->ClientSocket.Active());
    EXPECT_TRUE(driver.Boxes().empty());

    const ReadBack file = ReadBmp(path + QStringLiteral(".bmp"));
    ASSERT_EQ(file.width, shot.width);
    ASSERT_EQ(file.height, shot.height);
    EXPECT_EQ(file.bitCount, shot.bitCount);
    const int in = shot.framed ? 3 : 0;
    for (int y = 0; y < shot.height - 2 * in; ++y) {
        for (int x = 0; x < shot.width - 2 * in; ++x) {
            ASSERT_EQ(file.At(x + in, y + in), pressed[static_cast<std::size_t>(y) * 480 + x])
                << x << "," << y;
        }
    }
    if (shot.framed) {
        EXPECT_EQ(file.At(0, 0), 0x000000u);
        EXPECT_EQ(file.At(shot.width - 1, shot.height - 1), 0x000000u);
        EXPECT_EQ(file.At(1, 1), 0xFFFFFFu);
        EXPECT_EQ(file.At(shot.width - 3, shot.height - 3), 0xFFFFFFu);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, Screenshot, ::testing::ValuesIn(Shots),
                         pondrel::testing::CaseName{});

class ScreenshotFile : public MainWindowTest {
protected:
    inline static const QByteArray EarlierBytes = QByteArrayLiteral("earlier picture");

    // A file that a save is to replace, holding EarlierBytes.
    static void PutEarlierFile(const QString& path) {
        QFile earlier(path);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        ASSERT_EQ(earlier.write(EarlierBytes), EarlierBytes.size());
    }

    QTemporaryDir folder;
};

TEST_F(ScreenshotFile, CancelWritesNothing) {
    Connect();
    ModalDriver driver(SaveAs(QString()));
    QTest::mouseClick(form->ui->ScreenShotBtn, Qt::LeftButton);
    EXPECT_TRUE(QDir(folder.path()).isEmpty());
    EXPECT_TRUE(driver.Boxes().empty());
}

// Every packet ends with the picture taking the back buffer, and the end of the link blacks
// both: the window paints, and a screenshot saves, the back buffer as it was then, also when an
// earlier picture has been painted already.
TEST_F(ScreenshotFile, PaintedAndSavedPicturesAreTheBackBufferAsLastShown) {
    Connect();
    Draw(Packet({SetupRecord(320, 240, 5), ClearRecord(0x3F), RectRecord(10, 10, 40, 30, 3, 3)}));
    EXPECT_TRUE(PictureIsTheBackBuffer(*form));
    Draw(Packet({RectRecord(100, 50, 300, 200, 0x30, 0x0C)}));
    EXPECT_TRUE(PictureIsTheBackBuffer(*form));

    const QString path = folder.filePath(QStringLiteral("shot.bmp"));
    {
        ModalDriver driver(SaveAs(path));
        QTest::mouseClick(form->ui->ScreenShotBtn, Qt::LeftButton);
        EXPECT_TRUE(driver.Boxes().empty());
    }
    ExpectFileIsTheBackBuffer(ReadBmp(path), form->Drawing->ScreenBmp, 320, 240);

    instrument.Hangup();
    ASSERT_TRUE(WaitFor([&] { return !form->ClientSocket.Active(); }));
    EXPECT_EQ(form->Drawing->ScreenBmp.Pixel(200, 100), 0u); // black
    EXPECT_TRUE(PictureIsTheBackBuffer(*form));
}

struct ScreenSize {
    const char* name;
    std::uint16_t width, height;
};

// Test names and failures show the row's name.
void PrintTo(const ScreenSize& row, std::ostream* os) {
    *os << row.name;
}

const ScreenSize Sizes[] = {
    {"LargerThanThePicture", 480, 272},
    {"SmallerThanThePicture", 64, 32},
    {"NoScreen", 0, 0},
};

class ScreenSizeChange : public MainWindowTest, public ::testing::WithParamInterface<ScreenSize> {
protected:
    QTemporaryDir folder;
};

// The picture keeps the back buffer's 480 x 240 whatever screen a setup record announces, while
// the window takes the new size and repaints: the paint, the picture's readers and a screenshot
// stay inside the pixels that there are.
TEST_P(ScreenSizeChange, PaintAndScreenshotStayInsideThePicture) {
    const ScreenSize& size = GetParam();
    Connect();
    Draw(Packet({SetupRecord(320, 240, 5), ClearRecord(0x3F)}));
    Draw(Packet({SetupRecord(size.width, size.height, 5), ClearRecord(0x0C),
                 RectRecord(400, 200, 470, 235, 3, 0x30)}));
    QCoreApplication::processEvents(); // the new size and the paint it brings
    EXPECT_TRUE(PictureIsTheBackBuffer(*form));

    const QString path = folder.filePath(QStringLiteral("shot.bmp"));
    {
        ModalDriver driver(SaveAs(path));
        QTest::mouseClick(form->ui->ScreenShotBtn, Qt::LeftButton);
        EXPECT_TRUE(driver.Boxes().empty());
    }
    ExpectFileIsTheBackBuffer(ReadBmp(path), form->Drawing->ScreenBmp, size.width, size.height);
}

INSTANTIATE_TEST_SUITE_P(Rows, ScreenSizeChange, ::testing::ValuesIn(Sizes),
                         pondrel::testing::CaseName{});

// A save that fails is shown with the file layer's message, leaves the earlier file as it was
// and nothing half-written beside it, and the program goes on.
TEST_F(ScreenshotFile, FailedSaveKeepsTheEarlierFile) {
    Connect();
    Draw(Packet({SetupRecord(320, 240, 5), ClearRecord(0x3F)}));
    // The longest name the file system takes: there is no room left for the name of the
    // temporary file that the new picture would be written to first.
    const QString path = folder.filePath(QString(251, QLatin1Char('s')) + QStringLiteral(".bmp"));
    ASSERT_NO_FATAL_FAILURE(PutEarlierFile(path));

    ModalDriver driver(SaveAs(path));
    QTest::mouseClick(form->ui->ScreenShotBtn, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return driver.Boxes().size() == 2; }));
    // First the question about replacing the file, then the error.
    EXPECT_EQ(driver.Boxes()[1].icon, QMessageBox::Critical);
    EXPECT_TRUE(driver.Boxes()[1].text.contains(QDir::toNativeSeparators(path)));
    EXPECT_EQ(Contents(path), EarlierBytes);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 1);

    EXPECT_TRUE(form->ClientSocket.Active());
    EXPECT_TRUE(form->ui->ScreenShotBtn->isEnabled());
}

// A file that the user may replace, in a folder where the user may make no new file: the
// picture is written into the file itself.
TEST_F(ScreenshotFile, FileInAFolderClosedToNewFilesIsReplaced) {
    Connect();
    Draw(Packet({SetupRecord(320, 240, 5), ClearRecord(0x3F)}));
    const QString path = folder.filePath(QStringLiteral("shared.bmp"));
    ASSERT_NO_FATAL_FAILURE(PutEarlierFile(path));
    const QByteArray name = QFile::encodeName(path);
    ASSERT_EQ(chown(name.constData(), FileAccessAsUser::Uid(), static_cast<gid_t>(-1)), 0);
    ASSERT_EQ(chmod(name.constData(), 0644), 0);
    const QByteArray folderName = QFile::encodeName(folder.path());
    ASSERT_EQ(chmod(folderName.constData(), 0555), 0);

    {
        std::optional<FileAccessAsUser> asUser;
        ModalDriver driver(SaveAs(path, [&] { asUser.emplace(); }));
        QTest::mouseClick(form->ui->ScreenShotBtn, Qt::LeftButton);
        asUser.reset();
        EXPECT_EQ(driver.Boxes().size(), 1u); // only the question about replacing the file
    }
    chmod(folderName.constData(), 0700);

    const ReadBack file = ReadBmp(path);
    EXPECT_EQ(file.width, 320);
    EXPECT_EQ(file.height, 240);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 1);
}

// On a full disk, the file written in place: the save fails before any byte of the earlier file
// changes, and the box says why in the system's words.
TEST_F(ScreenshotFile, FullDiskLeavesTheFileWrittenInPlaceAsItWas) {
    const SmallFilesystem disk(folder.path().toStdString(), 128 * 1024);
    if (!disk.Mounted()) {
        GTEST_SKIP() << "no small file system to fill: " << disk.Why();
    }
    Connect();
    Draw(Packet({SetupRecord(320, 240, 5), ClearRecord(0x3F)}));
    const QString path = folder.filePath(QStringLiteral("shared.bmp"));
    ASSERT_NO_FATAL_FAILURE(PutEarlierFile(path));
    const QByteArray name = QFile::encodeName(path);
    ASSERT_EQ(chown(name.constData(), FileAccessAsUser::Uid(), static_cast<gid_t>(-1)), 0);
    ASSERT_TRUE(disk.Fill());
    const QByteArray folderName = QFile::encodeName(folder.path());
    ASSERT_EQ(chmod(folderName.constData(), 0555), 0);

    {
        std::optional<FileAccessAsUser> asUser;
        ModalDriver driver(SaveAs(path, [&] { asUser.emplace(); }));
        QTest::mouseClick(form->ui->ScreenShotBtn, Qt::LeftButton);
        ASSERT_TRUE(WaitFor([&] { return driver.Boxes().size() == 2; }));
        asUser.reset();
        EXPECT_EQ(driver.Boxes()[1].icon, QMessageBox::Critical);
        EXPECT_TRUE(driver.Boxes()[1].text.contains(QDir::toNativeSeparators(path)));
        // The system's message, in the language of Qt's own texts.
        EXPECT_TRUE(driver.Boxes()[1].text.contains(qt_error_string(ENOSPC)))
            << driver.Boxes()[1].text.toStdString();
    }
    chmod(folderName.constData(), 0700);
    EXPECT_EQ(Contents(path), EarlierBytes);
    EXPECT_TRUE(form->ClientSocket.Active());
}

} // namespace
} // namespace pondrel::testing
