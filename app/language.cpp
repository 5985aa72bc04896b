/*
 * Chooses the program's language at start-up and answers string-table lookups. SelectResource
 * loads the English module when English is wanted, and otherwise installs Qt's own Japanese
 * translator. LoadResString finds an id in a fixed table and passes its Japanese source text
 * through whatever translator is installed, so the same call gives Japanese or English.
 */
#include "app/language.h"

#include "platform/files/resource_module.h"

#include <memory>

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace pondrel {
namespace {

struct TableEntry {
    int id;
    const char* context;
    const char* text;
};

// The Japanese texts are the source texts; the module translates them under these contexts.
constexpr TableEntry StringTable[] = {
    {Str_Connect, "Sres", QT_TRANSLATE_NOOP("Sres", "接続")},
    {Str_DisConnect, "Sres", QT_TRANSLATE_NOOP("Sres", "切断")},
    {Str_NotConnected, "Sres", QT_TRANSLATE_NOOP("Sres", "未接続")},
    {Str_GateWay, "Sres", QT_TRANSLATE_NOOP("Sres", "Gateway経由で%s")},
    {Str_CantConnect, "Sres", QT_TRANSLATE_NOOP("Sres", "%s には、接続できません")},
    {Str_Connecting, "Sres", QT_TRANSLATE_NOOP("Sres", "%s に接続中")},
    {Str_ConnectErr, "Sres", QT_TRANSLATE_NOOP("Sres", "接続できませんでした")},
    {Str_MsgDlgWarning, "Platform", QT_TRANSLATE_NOOP("Platform", "警告")},
    {Str_MsgDlgError, "Platform", QT_TRANSLATE_NOOP("Platform", "エラー")},
    {Str_MsgDlgInformation, "Platform", QT_TRANSLATE_NOOP("Platform", "情報")},
    {Str_MsgDlgConfirm, "Platform", QT_TRANSLATE_NOOP("Platform", "確認")},
};

// Qt's own Japanese texts, for its dialogs and buttons while the program speaks Japanese. It is
// never destroyed: at the program's end the application may be gone before it.
struct QtTranslation {
    QTranslator* translator = nullptr;
    bool installed = false;
};

QtTranslation& QtJapanese() {
    static QtTranslation japanese;
    return japanese;
}

void UseQtJapanese(bool use) {
    QtTranslation& japanese = QtJapanese();
    // A repeated call with the same choice does nothing, so the translator is never installed
    // twice.
    if (use == japanese.installed) {
        return;
    }
    if (!use) {
        QCoreApplication::removeTranslator(japanese.translator);
        japanese.installed = false;
        return;
    }
    // The translator is loaded on the first request only; when Qt's Japanese file cannot be
    // loaded, nothing is installed and a later call tries again.
    if (japanese.translator == nullptr) {
        auto loaded = std::make_unique<QTranslator>();
        if (!loaded->load(QStringLiteral("qtbase_ja"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
            return;
        }
        // Kept after removal as well, so that switching back to Japanese reuses it without loading
        // again.
        japanese.translator = loaded.release();
    }
    japanese.installed = QCoreApplication::installTranslator(japanese.translator);
}

} // namespace

bool SelectResource(bool enuSwitch) {
    const bool english = enuSwitch || !IsJapaneseLocale();
    // When English is wanted but the module does not load, the program stays Japanese and Qt's
    // Japanese texts are installed.
    if (english && LoadNewResourceModule()) {
        UseQtJapanese(false);
        return true;
    }
    UseQtJapanese(true);
    return false;
}

QString LoadResString(int id) {
    // A linear search through the table; an id that is not found falls through to an empty string.
    for (const TableEntry& entry : StringTable) {
        if (entry.id == id) {
            return QCoreApplication::translate(entry.context, entry.text);
        }
    }
    return {};
}

} // namespace pondrel
