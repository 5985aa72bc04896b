// The English module is outside input: whatever lies beside the program under its name, the
// program starts, shows its window and speaks Japanese, or English from the next module that
// is sound; the version dialog reads what it can and no more.
#include "about/about_box.h"
#include "app/language.h"
#include "app/main_form.h"
#include "platform/files/resource_module.h"
#include "tests/gui/app/instrument.h"
#include "tests/support/case_name.h"
#include "ui_main_form.h"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

namespace pondrel::testing {
namespace {

QByteArray RealModule() {
    QFile file(QStringLiteral(PONDREL_PROGRAM_FILE ".ENU"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The module with the first file of its tree, the translation, marked compressed and its bytes
// beginning as a compressed stream that claims a vast size: 4 GB for zlib (Qt's own size prefix,
// then a real stream), 2^62 bytes for zstd (a frame header). Qt would have set out to unpack it.
QByteArray Compressed(std::uint8_t compression) {
    QByteArray module = RealModule();
    const auto big = [&](qsizetype at) {
        qsizetype value = 0;
        for (int i = 0; i < 4; ++i) {
            value = value << 8 | static_cast<std::uint8_t>(module[at + i]);
        }
        return value;
    };
    const QByteArray stream =
        compression == 0x01
            ? QByteArray("\xFF\xFF\xFF\xFF", 4) + qCompress(QByteArray(1 << 20, '\0')).mid(4)
            : QByteArray("\x28\xB5\x2F\xFD\xE0\0\0\0\0\0\0\0\x40", 13);
    for (qsizetype node = big(8); node + 22 <= module.size(); node += 22) {
        if ((module[node + 5] & 0x02) == 0) {
            module[node + 5] = static_cast<char>(module[node + 5] | compression);
            const qsizetype data = big(12) + big(node + 10);
            if (big(data) >= stream.size()) {
                module.replace(data + 4, stream.size(), stream);
            }
            break;
        }
    }
    return module;
}

// One byte changed: an empty comment of a message of the main window claims 16 MB, which once
// made Qt's translator read that far past the translation while the window took its texts.
QByteArray CommentOf16Megabytes() {
    QByteArray module = RealModule();
    const QByteArray emptyComment("\x08\0\0\0\0\x06", 6);
    const QByteArray source = QStringLiteral("接続").toUtf8();
    const QByteArray pattern = QByteArray(emptyComment + QByteArray("\0\0\0", 3) +
                                          static_cast<char>(source.size()) + source);
    const qsizetype at = module.indexOf(pattern);
    if (at >= 0) {
        module[at + 1] = '\x01';
    }
    return module;
}

void Put(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

void Link(const char* target, const QString& path) {
    ASSERT_EQ(::symlink(target, QFile::encodeName(path).constData()), 0);
}

void Fifo(const QString& path) {
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
}

struct HostileCase {
    const char* name;
    void (*place)(const QDir& folder); // what lies beside the program
    const char* loaded;                // the sound module beside it that is taken, if any
    // From the module's version block where that is sound, else the program's: the version
    // dialog reads the block whether or not the module's translation could be loaded.
    const char* aboutProductName;
};

const HostileCase Hostiles[] = {
    {"LinkToDevZero",
     [](const QDir& d) { Link("/dev/zero", d.filePath(QStringLiteral("pondrel.ENU"))); }, nullptr,
     "Pondrel"},
    {"Fifo", [](const QDir& d) { Fifo(d.filePath(QStringLiteral("pondrel.ENU"))); }, nullptr,
     "Pondrel"},
    {"LinkToAFifo",
     [](const QDir& d) {
         Fifo(d.filePath(QStringLiteral("fifo")));
         Link("fifo", d.filePath(QStringLiteral("pondrel.ENU")));
     },
     nullptr, "Pondrel"},
    {"Folder", [](const QDir& d) { ASSERT_TRUE(d.mkdir(QStringLiteral("pondrel.ENU"))); }, nullptr,
     "Pondrel"},
    {"HugeSparseFile",
     [](const QDir& d) {
         QFile file(d.filePath(QStringLiteral("pondrel.ENU")));
         ASSERT_TRUE(file.open(QIODevice::WriteOnly));
         ASSERT_TRUE(file.resize(qint64{1} << 32));
     },
     nullptr, "Pondrel"},
    {"CompressedEntry",
     [](const QDir& d) { Put(d.filePath(QStringLiteral("pondrel.ENU")), Compressed(0x01)); },
     nullptr, "Pondrel Screen Mirror"},
    {"ZstdEntry",
     [](const QDir& d) { Put(d.filePath(QStringLiteral("pondrel.ENU")), Compressed(0x04)); },
     nullptr, "Pondrel Screen Mirror"},
    {"OneChangedByte",
     [](const QDir& d) { Put(d.filePath(QStringLiteral("pondrel.ENU")), CommentOf16Megabytes()); },
     nullptr, "Pondrel Screen Mirror"},
    {"LinkToDevZeroBeforeASoundEn",
     [](const QDir& d) {
         Link("/dev/zero", d.filePath(QStringLiteral("pondrel.ENU")));
         Put(d.filePath(QStringLiteral("pondrel.EN")), RealModule());
     },
     "pondrel.EN", "Pondrel"},
    {"OneChangedByteBeforeASoundEn",
     [](const QDir& d) {
         Put(d.filePath(QStringLiteral("pondrel.ENU")), CommentOf16Megabytes());
         Put(d.filePath(QStringLiteral("pondrel.EN")), RealModule());
     },
     "pondrel.EN", "Pondrel Screen Mirror"},
    // Names are matched without regard to case, but only among regular files: the link, which
    // the listing gives first, is passed over.
    {"LinkToDevZeroBesideTheModuleInOtherCase",
     [](const QDir& d) {
         Link("/dev/zero", d.filePath(QStringLiteral("pondrel.ENU")));
         Put(d.filePath(QStringLiteral("pondrel.enu")), RealModule());
     },
     "pondrel.enu", "Pondrel Screen Mirror"},
};

class HostileModule : public MainWindowTest, public ::testing::WithParamInterface<HostileCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        ASSERT_FALSE(RealModule().isEmpty());
        ASSERT_NE(CommentOf16Megabytes(), RealModule());
        const QDir folder(folder_.path());
        const QString program = folder.filePath(QStringLiteral("pondrel"));
        Link(PONDREL_PROGRAM_FILE, program); // the program's own version block
        GetParam().place(folder);
        SetProgramFilePath(program);
        // Outside Japanese the version dialog reads the module too.
        unsetenv("LC_ALL");
        unsetenv("LC_MESSAGES");
        setenv("LANG", "en_US.UTF-8", 1);
        MainWindowTest::SetUp(); // shows the window
    }
    Parameters Arguments() const override { return {"/enu"}; }

    QTemporaryDir folder_;
};

TEST_P(HostileModule, ProgramStartsInJapaneseOrFromTheNextSoundModule) {
    const HostileCase& row = GetParam();
    const bool english = row.loaded != nullptr;
    ASSERT_TRUE(form->isVisible());
    EXPECT_EQ(form->ui->ConnectBtn->text(),
              english ? QStringLiteral("Connect") : QStringLiteral("接続"));
    EXPECT_EQ(form->ui->StatusBar->PanelText(0),
              english ? QStringLiteral("Not connected") : QStringLiteral("未接続"));
    EXPECT_EQ(QFileInfo(ResourceModulePath()).fileName(),
              english ? QString::fromUtf8(row.loaded) : QString());

    TAboutBox about(form.get());
    about.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
    EXPECT_EQ(about.findChild<QLabel*>(QStringLiteral("ProductName"))->text(),
              QString::fromUtf8(row.aboutProductName));
}

INSTANTIATE_TEST_SUITE_P(Rows, HostileModule, ::testing::ValuesIn(Hostiles),
                         pondrel::testing::CaseName{});

} // namespace
} // namespace pondrel::testing
