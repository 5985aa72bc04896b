/*
 * Writes program files whose version block is built from a text description and placed in an ELF
 * section, sometimes with an English module file beside them, and checks the texts that
 * ReadAboutTexts assembles for each locale. Each row names the program's description, the module's
 * file name and the locale. The test builds the files in a fresh temporary folder and compares
 * every field of the result with the row's expected texts.
 */
#include "about/about_texts.h"
#include "tests/support/case_name.h"
#include "tests/support/elf_image.h"
#include "tools/mkversion/version_writer.h"

#include <fstream>
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

namespace pondrel {
namespace {

// The program's block with every text the dialog reads, and one with none of them.
constexpr char FullProgram[] = "[fixed]\nfile-version = 2.2.0.1\nproduct-version = 2.2.0.0\n"
                               "[translation]\nentry = 0x0411 932\n[strings 041103A4]\n"
                               "CompanyName = Varnel\nComments = Own comments\n"
                               "FileVersion = 2.2.0.1\nLegalCopyright = Copyright (C) 2019\n"
                               "ProductName = Pondrel\nProductVersion = 2.2.0\nProgramID = 5127\n";
constexpr char BareProgram[] = "[fixed]\nfile-version = 1.0.0.0\nproduct-version = 1.0.0.0\n"
                               "[translation]\nentry = 0x0411 932\n[strings 041103A4]\n"
                               "LegalCopyright = Copyright (C) 2019\n";
// Carries no LegalCopyright, ProductVersion or ProgramID, so the English row still shows the
// program's year, version and PID next to the module's company, name and comments.
constexpr char EnglishModule[] = "[fixed]\nfile-version = 2.2.0.1\nproduct-version = 2.2.0.0\n"
                                 "[translation]\nentry = 0x0409 1252\n[strings 040904E4]\n"
                                 "CompanyName = Varnel Electronics\nComments = Screen mirror\n"
                                 "ProductName = Pondrel Screen Mirror\n";

struct AboutCase {
    const char* name;
    const char* program;
    const char* moduleName; // "" for no module beside the program
    AboutLocale locale;
    AboutTexts expected;
};

const AboutCase Cases[] = {
    {"JapaneseReadsTheProgramAlone",
     FullProgram,
     "pondrel.enu",
     AboutLocale::Japanese,
     {QStringLiteral("Pondrel"), QStringLiteral("Version 2.2.0"), QStringLiteral("[PID:5127]"),
      QStringLiteral("2.2.0.1"), QStringLiteral("Copyright (C) 2019  Varnel\nAll Right Reserved."),
      QStringLiteral("Own comments")}},
    {"EnglishTakesTheModulesTextsFoundWithoutRegardToCase",
     FullProgram,
     "pondrel.ENU",
     AboutLocale::NotJapanese,
     {QStringLiteral("Pondrel Screen Mirror"), QStringLiteral("Version 2.2.0"),
      QStringLiteral("[PID:5127]"), QStringLiteral("2.2.0.1"),
      QStringLiteral("Copyright (C) 2019  Varnel Electronics\nAll Right Reserved."),
      QStringLiteral("Screen mirror")}},
    {"EnglishWithoutModuleReadsTheProgramTwice",
     FullProgram,
     "",
     AboutLocale::NotJapanese,
     {QStringLiteral("Pondrel"), QStringLiteral("Version 2.2.0"), QStringLiteral("[PID:5127]"),
      QStringLiteral("2.2.0.1"), QStringLiteral("Copyright (C) 2019  Varnel\nAll Right Reserved."),
      QStringLiteral("Own comments")}},
    {"MissingTextsStayEmpty",
     BareProgram,
     "",
     AboutLocale::Japanese,
     {QString(), QString(), QString(), QString(),
      QStringLiteral("Copyright (C) 2019\nAll Right Reserved."), QString()}},
};

// Turns a description into a serialized version block through the mkversion writer's parse, build
// and serialize steps, places it in a .pondrel_version section of a made ELF image and writes the
// image's bytes to path.
void WriteBlockFile(const QString& path, const char* description) {
    std::string error;
    const auto parsed = ParseVersionDescription(description, error);
    ASSERT_TRUE(parsed) << error;
    const auto block = SerializeVersionNode(BuildVersionInfo(*parsed));
    ASSERT_TRUE(block);
    const auto image = testing::MakeElf(true, false, {{".pondrel_version", *block}});
    std::ofstream out(path.toStdString(), std::ios::binary);
    out.write(reinterpret_cast<const char*>(image.bytes.data()),
              static_cast<std::streamsize>(image.bytes.size()));
}

class AboutTextsTest : public ::testing::TestWithParam<AboutCase> {};

TEST_P(AboutTextsTest, ReadsWhatTheDialogShows) {
    const AboutCase& row = GetParam();
    const QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The program is always named pondrel, and the module file of each row is written into the
    // same folder beside it.
    const QString programPath = folder.filePath(QStringLiteral("pondrel"));
    WriteBlockFile(programPath, row.program);
    if (*row.moduleName != '\0') {
        WriteBlockFile(folder.filePath(QString::fromLatin1(row.moduleName)), EnglishModule);
    }

    const AboutTexts texts = ReadAboutTexts(programPath, row.locale);
    EXPECT_EQ(texts.productName, row.expected.productName);
    EXPECT_EQ(texts.version, row.expected.version);
    EXPECT_EQ(texts.programId, row.expected.programId);
    EXPECT_EQ(texts.fileVersion, row.expected.fileVersion);
    EXPECT_EQ(texts.copyright, row.expected.copyright);
    EXPECT_EQ(texts.comments, row.expected.comments);
}

INSTANTIATE_TEST_SUITE_P(Rows, AboutTextsTest, ::testing::ValuesIn(Cases), testing::CaseName{});

} // namespace
} // namespace pondrel
