/*
 * Checks how the program picks its language. The locale rows set LC_ALL, LC_MESSAGES and LANG and
 * ask IsJapaneseLocale. The selection rows place module files beside an empty program file in a
 * temporary folder, call SelectResource, and check that forms, the string table, ErrorCaption and
 * Qt's own texts switch together. Two more tests read the built-in Japanese string table by id and
 * check that the English .qm file translates every form text and every string. Every selection
 * test releases the module and clears the program path in TearDown, so later tests start in
 * Japanese.
 */
#include "app/language.h"
#include "platform/files/resource_module.h"
#include "platform/files/system_locale.h"
#include "platform/qt/message_box.h"
#include "tests/support/case_name.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTranslator>
#include <QWidget>
#include <QXmlStreamReader>

// Failures print texts, not their code units.
void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace pondrel {
namespace {

// The three variables the locale is read from; a null entry is unset.
struct LocaleEnv {
    const char* all;
    const char* messages;
    const char* lang;
};

// Every variable is either set or unset on each call, so nothing left by an earlier row leaks into
// the next. The overwrite flag 1 replaces a value that is already set.
void SetLocaleEnv(const LocaleEnv& env) {
    const auto set = [](const char* name, const char* value) {
        if (value == nullptr) {
            unsetenv(name);
        } else {
            setenv(name, value, 1);
        }
    };
    set("LC_ALL", env.all);
    set("LC_MESSAGES", env.messages);
    set("LANG", env.lang);
}

// One row: its name becomes the test name through CaseName, env is applied as given, and japanese
// is the expected answer.
struct LocaleCase {
    const char* name;
    LocaleEnv env;
    bool japanese;
};

// The rows pin LC_ALL over LC_MESSAGES over LANG, an empty LC_ALL counting as unset, "ja" in any
// case or with a modifier, and C and POSIX as not Japanese. For example, LcAllWinsOverLang sets
// LC_ALL=en_US.UTF-8 beside LANG=ja_JP.UTF-8 and expects false.
const LocaleCase Locales[] = {
    {"LangJapanese", {nullptr, nullptr, "ja_JP.UTF-8"}, true},
    {"BareJa", {nullptr, nullptr, "ja"}, true},
    {"CapitalsCount", {nullptr, nullptr, "JA_JP.eucJP"}, true},
    {"WithModifier", {nullptr, nullptr, "ja@cjknarrow"}, true},
    {"LcAllWinsOverLang", {"en_US.UTF-8", nullptr, "ja_JP.UTF-8"}, false},
    {"LcAllWinsOverMessages", {"ja_JP.UTF-8", "en_GB.UTF-8", nullptr}, true},
    {"MessagesWinOverLang", {nullptr, "ja_JP.UTF-8", "de_DE.UTF-8"}, true},
    {"EmptyLcAllIsUnset", {"", nullptr, "ja_JP.UTF-8"}, true},
    {"AllUnset", {nullptr, nullptr, nullptr}, false},
    {"CLocale", {nullptr, nullptr, "C"}, false},
    {"CUtf8", {nullptr, nullptr, "C.UTF-8"}, false},
    {"Posix", {"POSIX", nullptr, "ja_JP.UTF-8"}, false},
    {"Javanese", {nullptr, nullptr, "jv_ID"}, false},
    {"English", {nullptr, nullptr, "en_US.UTF-8"}, false},
};

class LocaleTest : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(LocaleTest, TellsWhetherJapanese) {
    SetLocaleEnv(GetParam().env);
    EXPECT_EQ(IsJapaneseLocale(), GetParam().japanese);
}

INSTANTIATE_TEST_SUITE_P(Rows, LocaleTest, ::testing::ValuesIn(Locales), testing::CaseName{});

// What lies beside the program in a case: a module copied under a name, or bytes of our own.
enum class Module { Real, Garbage, Truncated, Untranslated };

struct ModuleFile {
    const char* fileName;
    Module kind;
};

// lang goes into LANG alone, enuSwitch is passed to SelectResource, files are placed in order, and
// loadedFile is the file name ResourceModulePath should end in.
struct SelectCase {
    const char* name;
    const char* lang;
    bool enuSwitch;
    std::vector<ModuleFile> files;
    const char* loadedFile; // nullptr: stays Japanese
};

const ModuleFile Enu{"pondrel.ENU", Module::Real};

// The rows pin the order of preference: ENU before EN, EN when ENU cannot be loaded, names matched
// in any case, and only modules of this program's name.
const SelectCase Selections[] = {
    {"JapaneseIgnoresTheModule", "ja_JP.UTF-8", false, {Enu}, nullptr},
    {"EnglishLocaleLoadsTheModule", "en_US.UTF-8", false, {Enu}, "pondrel.ENU"},
    {"CLocaleLoadsTheModule", "C", false, {Enu}, "pondrel.ENU"},
    {"EnglishWithoutModuleStaysJapanese", "en_US.UTF-8", false, {}, nullptr},
    {"SwitchOnJapaneseLoadsTheModule", "ja_JP.UTF-8", true, {Enu}, "pondrel.ENU"},
    {"OnlyEnIsLoaded", "en_US.UTF-8", false, {{"pondrel.EN", Module::Real}}, "pondrel.EN"},
    {"NameInOtherCase", "en_US.UTF-8", false, {{"Pondrel.enu", Module::Real}}, "Pondrel.enu"},
    {"EnuBeatsEn", "en_US.UTF-8", false, {Enu, {"pondrel.en", Module::Real}}, "pondrel.ENU"},
    {"DamagedEnuFallsBackToEn",
     "en_US.UTF-8",
     false,
     {{"pondrel.ENU", Module::Garbage}, {"pondrel.EN", Module::Real}},
     "pondrel.EN"},
    {"GarbageStaysJapanese", "en_US.UTF-8", false, {{"pondrel.ENU", Module::Garbage}}, nullptr},
    {"TruncatedStaysJapanese", "en_US.UTF-8", false, {{"pondrel.ENU", Module::Truncated}}, nullptr},
    {"WithoutTranslationStaysJapanese",
     "en_US.UTF-8",
     false,
     {{"pondrel.ENU", Module::Untranslated}},
     nullptr},
    {"OtherProgramsModuleIsNotOurs", "en_US.UTF-8", false, {{"other.ENU", Module::Real}}, nullptr},
};

// A form that notes the string table's text for "接続" when it is told of a language change.
class LanguageListener : public QWidget {
public:
    // Stays empty until a LanguageChange event reaches the widget.
    QString textWhenChanged;

protected:
    // The text is read when the event is handled, so the check proves the module's strings are
    // already loaded by the time forms are told.
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::LanguageChange) {
            textWhenChanged = LoadResString(Str_Connect);
        }
        QWidget::changeEvent(event);
    }
};

class SelectResourceTest : public ::testing::TestWithParam<SelectCase> {
protected:
    // The program file is empty; only its folder matters, since the modules Place writes sit
    // beside it.
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        const QString program = folder_.filePath(QStringLiteral("pondrel"));
        QFile(program).open(QIODevice::WriteOnly);
        SetProgramFilePath(program);
    }
    // Without these steps an English module or the temporary path would carry over into the next
    // test.
    void TearDown() override {
        ReleaseResourceModule();
        SetProgramFilePath(QString());
    }

    // Every kind starts from the real built English module and then replaces or cuts its bytes.
    void Place(const ModuleFile& file) {
        const QString target = folder_.filePath(QString::fromUtf8(file.fileName));
        QFile real(QStringLiteral(PONDREL_ENGLISH_MODULE));
        ASSERT_TRUE(real.open(QIODevice::ReadOnly));
        QByteArray bytes = real.readAll();
        switch (file.kind) {
        case Module::Real:
            break;
        case Module::Garbage:
            // 8 header bytes followed by 200 bytes of 0xFF, 208 bytes in all.
            bytes = QByteArray("qres\0\0\0\3", 8) + QByteArray(200, '\xFF');
            break;
        case Module::Truncated:
            // Keeps the first half; a 1000-byte module would keep 500 bytes.
            bytes.truncate(bytes.size() / 2);
            break;
        case Module::Untranslated: {
            QFile untranslated(QStringLiteral(PONDREL_UNTRANSLATED_MODULE));
            ASSERT_TRUE(untranslated.open(QIODevice::ReadOnly));
            bytes = untranslated.readAll();
            break;
        }
        }
        QFile out(target);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }

    QTemporaryDir folder_;
};

TEST_P(SelectResourceTest, ChoosesTheLanguage) {
    const SelectCase& row = GetParam();
    for (const ModuleFile& file : row.files) {
        Place(file);
    }
    // Only LANG is set, so LC_ALL and LC_MESSAGES cannot override the row's language.
    SetLocaleEnv({nullptr, nullptr, row.lang});
    // Made before SelectResource, so the widget already exists when the language change is posted.
    LanguageListener form;
    const bool loaded = SelectResource(row.enuSwitch);
    QCoreApplication::processEvents(); // the language change reaches the forms as an event

    const bool english = row.loadedFile != nullptr;
    EXPECT_EQ(loaded, english);
    if (english) {
        // Existing forms are told, and re-read their texts once the module's are in place.
        EXPECT_EQ(form.textWhenChanged, QStringLiteral("Connect"));
        // Only the file name is compared, because the folder is a new temporary one in each case.
        EXPECT_EQ(QFileInfo(ResourceModulePath()).fileName(), QString::fromUtf8(row.loadedFile));
    } else {
        EXPECT_TRUE(ResourceModulePath().isEmpty());
    }
    // Forms and strings change together; Qt's own texts are Japanese while the program is.
    EXPECT_EQ(LoadResString(Str_NotConnected),
              english ? QStringLiteral("Not connected") : QStringLiteral("未接続"));
    EXPECT_EQ(ErrorCaption(), english ? QStringLiteral("Error") : QStringLiteral("エラー"));
    EXPECT_EQ(QCoreApplication::translate("TMainForm", "キャプチャ"),
              english ? QStringLiteral("Capture") : QStringLiteral("キャプチャ"));
    // Compared as a bool because the Japanese text of Qt's Cancel is not spelled out here; only
    // its equality with "Cancel" is checked.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel") == QStringLiteral("Cancel"),
              english);
}

INSTANTIATE_TEST_SUITE_P(Rows, SelectResourceTest, ::testing::ValuesIn(Selections),
                         testing::CaseName{});

TEST(StringTableTest, JapaneseTextsByIdAndNothingForOtherIds) {
    // Releasing any module leaves the built-in Japanese table.
    ReleaseResourceModule();
    const std::pair<int, const char*> table[] = {
        {Str_Connect, "接続"},
        {Str_DisConnect, "切断"},
        {Str_NotConnected, "未接続"},
        {Str_GateWay, "Gateway経由で%s"},
        {Str_CantConnect, "%s には、接続できません"},
        {Str_Connecting, "%s に接続中"},
        {Str_ConnectErr, "接続できませんでした"},
        {Str_MsgDlgError, "エラー"},
    };
    for (const auto& [id, text] : table) {
        EXPECT_EQ(LoadResString(id), QString::fromUtf8(text)) << id;
    }
    // Neither id has a text; 65519 lies inside the range the translation test scans, 65527 just
    // past it.
    EXPECT_TRUE(LoadResString(65519).isEmpty());
    EXPECT_TRUE(LoadResString(65527).isEmpty());
}

// Every text of the forms and of the string table has an English text in the module's
// translation, and none of those English texts still holds Japanese writing.
std::vector<std::pair<QString, QString>> FormTexts(const QString& uiFile) {
    // An unreadable file yields no texts; the later check on the total count then fails.
    QFile file(uiFile);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    std::vector<std::pair<QString, QString>> texts;
    QXmlStreamReader xml(&file);
    QString context;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) {
            continue;
        }
        // Only the first class element sets the context, which is the form's class name in a .ui
        // file.
        if (xml.name() == QStringLiteral("class") && context.isEmpty()) {
            context = xml.readElementText();
        } else if (xml.name() == QStringLiteral("string") &&
                   xml.attributes().value(QStringLiteral("notr")) != QStringLiteral("true")) {
            const QString text = xml.readElementText();
            if (!text.isEmpty()) {
                texts.push_back({context, text});
            }
        }
    }
    return texts;
}

TEST(TranslationTest, EveryFormTextAndStringHasAnEnglishText) {
    QTranslator english;
    // The .qm file is loaded directly, so this test does not depend on module selection.
    ASSERT_TRUE(english.load(QStringLiteral(PONDREL_ENGLISH_QM)));
    ReleaseResourceModule();

    std::vector<std::pair<QString, QString>> texts;
    for (const char* form : {"/resources/main_form.ui", "/resources/about_box.ui"}) {
        const auto more = FormTexts(QStringLiteral(PONDREL_SOURCE_DIR) + QString::fromUtf8(form));
        texts.insert(texts.end(), more.begin(), more.end());
    }
    // Every non-empty id from 65500 to 65526 is checked. Ids from Str_Connect upward use the
    // context "Sres" and lower ids use "Platform", so "接続" for Str_Connect is looked up as
    // ("Sres", "接続").
    for (int id = 65500; id <= 65526; ++id) {
        const QString text = LoadResString(id);
        if (!text.isEmpty()) {
            texts.push_back(
                {id >= Str_Connect ? QStringLiteral("Sres") : QStringLiteral("Platform"), text});
        }
    }
    // More than 15 texts shows that both forms and the string table were actually read.
    ASSERT_GT(texts.size(), 15u);
    // Covers CJK punctuation, hiragana and katakana (3000–30FF), unified ideographs (4E00–9FFF)
    // and full-width forms (FF00–FFEF).
    const QRegularExpression japanese(
        QStringLiteral("[\\x{3000}-\\x{30FF}\\x{4E00}-\\x{9FFF}\\x{FF00}-\\x{FFEF}]"));
    for (const auto& [context, text] : texts) {
        const QString translated =
            english.translate(context.toUtf8().constData(), text.toUtf8().constData());
        EXPECT_FALSE(translated.isEmpty()) << context.toStdString() << ": " << text.toStdString();
        EXPECT_FALSE(japanese.match(translated).hasMatch()) << translated.toStdString();
        // The %s count must match so that a formatted text takes the same arguments in either
        // language; "%s に接続中" has one.
        EXPECT_EQ(translated.count(QStringLiteral("%s")), text.count(QStringLiteral("%s")))
            << translated.toStdString();
    }
}

} // namespace
} // namespace pondrel
