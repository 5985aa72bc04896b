/*
 * Tests the version dialog against version blocks read from a program file and an optional
 * resource module placed beside it. Each test writes into a temporary folder a program (a copy of
 * this test, a synthetic ELF holding one version section, or an empty file) and possibly a module
 * file, points the program path at it, and sets LANG before building a TAboutBox. The
 * parameterised rows check the texts of five labels. The fixed tests check the form's layout, its
 * bevel, the Alt-click that reveals the file version, and switching to the English form. TearDown
 * releases the module and clears the program path, so no test sees another's files.
 */
#include "about/about_box.h"
#include "app/language.h"
#include "platform/files/resource_module.h"
#include "tests/support/case_name.h"
#include "tests/support/elf_image.h"
#include "tools/mkversion/version_writer.h"

#include <cstdlib>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

// Failures print texts, not their code units.
void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace pondrel {
namespace {

// PlaceProgram compares the description pointer with this null value, so only this constant, not
// an empty string, means copying the running test executable.
const char* const ProgramBlock = nullptr; // the program's real block: a copy of this test

// An unreadable path gives an empty array, so the file written from it is empty rather than the
// test stopping.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An ELF file whose version section holds the block of `description`.
QByteArray ProgramWith(const char* description) {
    // A parse failure is reported through EXPECT_TRUE with the parser's error text.
    std::string error;
    const auto parsed = ParseVersionDescription(description, error);
    EXPECT_TRUE(parsed) << error;
    // The description becomes version info, and that info becomes the serialized block that is
    // stored as the section's bytes.
    const auto block = SerializeVersionNode(BuildVersionInfo(*parsed));
    // The only section of the image is named .pondrel_version and holds the block.
    const auto image = testing::MakeElf(true, false, {{".pondrel_version", *block}});
    return QByteArray(reinterpret_cast<const char*>(image.bytes.data()),
                      static_cast<qsizetype>(image.bytes.size()));
}

// None places no module file; English copies PONDREL_ENGLISH_MODULE and Partial copies
// PONDREL_PARTIAL_MODULE under the row's file name.
enum class Module { None, English, Partial };

struct ShowCase {
    const char* name;
    const char* lang;
    const char* program; // a block description, or ProgramBlock
    Module module;
    const char* moduleName; // beside the program
    const char16_t* productName;
    const char16_t* version;
    const char16_t* copyright;
    const char16_t* comments;
    const char16_t* fileVersion;
};

constexpr const char16_t* JapaneseCopyright =
    u"Copyright (C) 2019-2026  Varnel電子工業(株)\nAll Right Reserved.";

constexpr const char* NoVersion = "[translation]\nentry = 0x0411 932\n[strings 041103A4]\n"
                                  "ProductName = P\nProgramID = 77\nLegalCopyright = (C)\n";
constexpr const char* NoProgramId =
    "[translation]\nentry = 0x0411 932\n[strings 041103A4]\n"
    "ProductName = P\nProductVersion = 1.0\nFileVersion = 1.0.0.9\n";
constexpr const char* NoCompany = "[translation]\nentry = 0x0411 932\n[strings 041103A4]\n"
                                  "ProductName = P\nLegalCopyright = (C) 2026\nComments = mine\n";

// Taken together, the rows show that a Japanese locale ignores the module, that the module's file
// name matches in any case but "pondrel.EN" is not used, and that empty module texts fall back to
// the program's.
const ShowCase Shows[] = {
    {"JapaneseNeverReadsTheModule", "ja_JP.UTF-8", ProgramBlock, Module::English, "pondrel.ENU",
     u"Pondrel", u"Version 2.2.0[PID:5127]", JapaneseCopyright, u"", u"2.2.0.1"},
    {"EnglishWithoutModuleReadsTheProgram", "en_US.UTF-8", ProgramBlock, Module::None, "",
     u"Pondrel", u"Version 2.2.0[PID:5127]", JapaneseCopyright, u"", u"2.2.0.1"},
    {"EnglishTakesNamesAndCommentsFromTheModule", "en_US.UTF-8", ProgramBlock, Module::English,
     "pondrel.ENU", u"Pondrel Screen Mirror", u"Version 2.2.0[PID:5127]",
     u"Copyright (C) 2019-2026  Varnel Electronics\nAll Right Reserved.",
     u"Screen mirror for ZQ measuring instruments", u"2.2.0.1"},
    {"ModuleNameInAnyCase", "C", ProgramBlock, Module::English, "pondrel.enu",
     u"Pondrel Screen Mirror", u"Version 2.2.0[PID:5127]",
     u"Copyright (C) 2019-2026  Varnel Electronics\nAll Right Reserved.",
     u"Screen mirror for ZQ measuring instruments", u"2.2.0.1"},
    {"EmptyModuleTextsComeFromTheProgram", "en_US.UTF-8", ProgramBlock, Module::Partial,
     "pondrel.ENU", u"Partial Product", u"Version 2.2.0[PID:5127]", JapaneseCopyright, u"",
     u"2.2.0.1"},
    {"ModuleOnlyAsEnIsNotConsulted", "en_US.UTF-8", ProgramBlock, Module::English, "pondrel.EN",
     u"Pondrel", u"Version 2.2.0[PID:5127]", JapaneseCopyright, u"", u"2.2.0.1"},
    {"EmptyProductVersionKeepsTheFormText", "ja_JP.UTF-8", NoVersion, Module::None, "", u"P",
     u"Version[PID:77]", u"(C)\nAll Right Reserved.", u"", u""},
    {"EmptyProgramIdHasNoPidPart", "ja_JP.UTF-8", NoProgramId, Module::None, "", u"P",
     u"Version 1.0", u"Copyright", u"", u"1.0.0.9"},
    {"NoCompanyAnywhere", "en_US.UTF-8", NoCompany, Module::Partial, "pondrel.ENU",
     u"Partial Product", u"Version", u"(C) 2026\nAll Right Reserved.", u"mine", u""},
    {"ProgramWithoutBlock", "ja_JP.UTF-8", "", Module::None, "", u"", u"Version", u"Copyright", u"",
     u""},
};

class AboutBoxTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder_.isValid()); }
    void TearDown() override {
        ReleaseResourceModule();
        SetProgramFilePath(QString());
    }

    // The program is always named "pondrel" in the fixture's folder, the same folder that
    // PlaceModule writes into, so the module lies beside it.
    void PlaceProgram(const char* description) {
        const QString path = folder_.filePath(QStringLiteral("pondrel"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        if (description == ProgramBlock) {
            file.write(ReadAll(QCoreApplication::applicationFilePath()));
        } else if (*description != '\0') {
            file.write(ProgramWith(description));
        }
        SetProgramFilePath(path);
    }

    void PlaceModule(Module module, const char* name) {
        if (module == Module::None) {
            return;
        }
        QFile file(folder_.filePath(QString::fromUtf8(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The two module paths are macros supplied to the build.
        file.write(ReadAll(module == Module::English ? QStringLiteral(PONDREL_ENGLISH_MODULE)
                                                     : QStringLiteral(PONDREL_PARTIAL_MODULE)));
    }

    // A missing label yields "<missing>", so the comparison fails with a readable text instead of
    // dereferencing null.
    QString Label(const TAboutBox& box, const char* name) {
        const auto* label = box.findChild<QLabel*>(QString::fromUtf8(name));
        return label != nullptr ? label->text() : QStringLiteral("<missing>");
    }

    QTemporaryDir folder_;
};

class AboutBoxShowTest : public AboutBoxTest, public ::testing::WithParamInterface<ShowCase> {};

TEST_P(AboutBoxShowTest, FillsTheLabelsFromTheBlocks) {
    const ShowCase& row = GetParam();
    // LC_ALL and LC_MESSAGES take precedence over LANG in locale selection, so both are cleared
    // for the row's LANG to decide.
    setenv("LANG", row.lang, 1);
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    PlaceProgram(row.program);
    PlaceModule(row.module, row.moduleName);

    TAboutBox box;
    box.show();
    EXPECT_EQ(Label(box, "ProductName"), QString::fromStdU16String(row.productName));
    EXPECT_EQ(Label(box, "Version"), QString::fromStdU16String(row.version));
    EXPECT_EQ(Label(box, "Copyright"), QString::fromStdU16String(row.copyright));
    EXPECT_EQ(Label(box, "Comments"), QString::fromStdU16String(row.comments));
    EXPECT_EQ(Label(box, "FileVersion"), QString::fromStdU16String(row.fileVersion));
    // The file version text is filled in even though the label starts hidden after each showing.
    EXPECT_FALSE(box.findChild<QLabel*>(QStringLiteral("FileVersion"))->isVisible());

    // A second showing rebuilds the same texts rather than adding to them.
    box.hide();
    box.show();
    EXPECT_EQ(Label(box, "Version"), QString::fromStdU16String(row.version));
    EXPECT_EQ(Label(box, "Copyright"), QString::fromStdU16String(row.copyright));
}

INSTANTIATE_TEST_SUITE_P(Rows, AboutBoxShowTest, ::testing::ValuesIn(Shows), testing::CaseName{});

// No module is loaded here, so the form keeps its Japanese title; each rectangle is a geometry in
// the coordinates of its parent widget.
TEST_F(AboutBoxTest, FormHasItsControlsInTheirPlaces) {
    TAboutBox box;
    EXPECT_EQ(box.size(), QSize(298, 213));
    EXPECT_EQ(box.windowTitle(), QStringLiteral("バージョン情報"));
    const std::pair<const char*, QRect> places[] = {
        {"FileVersion", {208, 184, 51, 13}}, {"Panel1", {8, 8, 281, 161}},
        {"ProgramIcon", {7, 7, 60, 53}},     {"ProductName", {81, 15, 64, 13}},
        {"Version", {81, 37, 35, 13}},       {"Comments", {8, 104, 50, 13}},
        {"OKButton", {111, 180, 69, 23}},
    };
    for (const auto& [name, place] : places) {
        const auto* widget = box.findChild<QWidget*>(QString::fromUtf8(name));
        ASSERT_NE(widget, nullptr) << name;
        EXPECT_EQ(widget->geometry(), place) << name;
    }
    const auto* panel = box.findChild<QWidget*>(QStringLiteral("Panel1"));
    // These five labels must sit inside Panel1, so their places in the table above are measured
    // from the panel's corner.
    for (const char* inside : {"ProgramIcon", "ProductName", "Version", "Copyright", "Comments"}) {
        EXPECT_EQ(box.findChild<QWidget*>(QString::fromUtf8(inside))->parentWidget(), panel);
    }
    const auto* ok = box.findChild<QPushButton*>(QStringLiteral("OKButton"));
    EXPECT_TRUE(ok->isDefault());
}

TEST_F(AboutBoxTest, PanelHasALoweredOuterAndARaisedInnerBevel) {
    TAboutBox box;
    auto* panel = box.findChild<QWidget*>(QStringLiteral("Panel1"));
    const QImage image = panel->grab().toImage();
    const auto lightness = [&](int x, int y) { return image.pixelColor(x, y).lightness(); };
    const int right = image.width() - 1;
    const int bottom = image.height() - 1;
    // The reference shade is taken four pixels in from the left edge, past the two outermost
    // pixels that the checks below sample.
    const int background = lightness(4, image.height() / 2);
    // Shadow outside and highlight inside at the top left, the other way round at the bottom
    // right: an etched groove, not a single sunken edge.
    EXPECT_LT(lightness(0, 0), background);
    EXPECT_GT(lightness(1, 1), background);
    EXPECT_GT(lightness(right, bottom), background);
    EXPECT_LT(lightness(right - 1, bottom - 1), background);
}

TEST_F(AboutBoxTest, TwoLineCopyrightFitsInsideThePanel) {
    setenv("LANG", "en_US.UTF-8", 1);
    PlaceProgram(ProgramBlock);
    PlaceModule(Module::English, "pondrel.ENU");
    TAboutBox box;
    box.show();
    const auto* copyright = box.findChild<QLabel*>(QStringLiteral("Copyright"));
    const auto* panel = box.findChild<QWidget*>(QStringLiteral("Panel1"));
    EXPECT_GE(copyright->height(), 2 * copyright->fontMetrics().height());
    EXPECT_TRUE(panel->rect().contains(copyright->geometry()));
}

TEST_F(AboutBoxTest, AltReleaseOverTheBackgroundShowsTheFileVersion) {
    setenv("LANG", "ja_JP.UTF-8", 1);
    PlaceProgram(ProgramBlock);
    TAboutBox box;
    box.show();
    auto* fileVersion = box.findChild<QLabel*>(QStringLiteral("FileVersion"));
    // Both points are in the box's own coordinates.
    const QPoint background(40, 190); // the strip left of the OK button
    const QPoint overPanel(150, 80);

    // A plain click on the background and an Alt-click over the panel both leave the label hidden;
    // only Alt with the click on the background reveals it.
    QTest::mouseClick(&box, Qt::LeftButton, Qt::NoModifier, background);
    EXPECT_FALSE(fileVersion->isVisible());
    QTest::mouseClick(&box, Qt::LeftButton, Qt::AltModifier, overPanel);
    EXPECT_FALSE(fileVersion->isVisible());

    // Any of the three buttons reveals it, and hiding and showing the box again resets it each
    // time.
    for (const Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
        box.hide();
        box.show(); // each showing hides it again
        EXPECT_FALSE(fileVersion->isVisible());
        QTest::mouseClick(&box, button, Qt::AltModifier, background);
        EXPECT_TRUE(fileVersion->isVisible()) << button;
        EXPECT_EQ(fileVersion->text(), QStringLiteral("2.2.0.1"));
    }
}

// SelectResource(true) gives the English form under a Japanese locale, yet the labels still come
// from the program's block and not from the module.
TEST_F(AboutBoxTest, SwitchOnAJapaneseSystemGivesTheEnglishFormButTheProgramsTexts) {
    setenv("LANG", "ja_JP.UTF-8", 1);
    PlaceProgram(ProgramBlock);
    PlaceModule(Module::English, "pondrel.ENU");
    ASSERT_TRUE(SelectResource(true));
    TAboutBox box;
    box.show();
    EXPECT_EQ(box.windowTitle(), QStringLiteral("About Pondrel"));
    EXPECT_EQ(Label(box, "ProductName"), QStringLiteral("Pondrel"));
    EXPECT_EQ(Label(box, "Copyright"), QString::fromStdU16String(JapaneseCopyright));
}

// The box is built before the module is loaded, so it starts with the Japanese title.
TEST_F(AboutBoxTest, ExistingBoxTakesTheEnglishFormWhenTheModuleIsLoaded) {
    setenv("LANG", "en_US.UTF-8", 1);
    PlaceProgram(ProgramBlock);
    PlaceModule(Module::English, "pondrel.ENU");
    TAboutBox box;
    EXPECT_EQ(box.windowTitle(), QStringLiteral("バージョン情報"));
    // Under an English locale, SelectResource(false) loads the module placed beside the program.
    ASSERT_TRUE(SelectResource(false));
    QCoreApplication::processEvents(); // the language change reaches existing forms as an event
    EXPECT_EQ(box.windowTitle(), QStringLiteral("About Pondrel"));
}

} // namespace
} // namespace pondrel
