#pragma once

// The program's language and its string table. The program speaks Japanese from its own texts,
// or English from the resource module beside the program file; the choice is made once, at
// start-up, by SelectResource, and forms and strings change together.

#include <functional>

#include <QString>

namespace pondrel {

// True when the locale that messages follow is Japanese: LC_ALL, else LC_MESSAGES, else LANG,
// whose language part is "ja" in any letter case. Unset, "C" and "POSIX" are not Japanese.
bool IsJapaneseLocale();

// English when `enuSwitch` is given (the locale is then not asked) or the locale is not Japanese.
// For English the module beside the program (pondrel.ENU, else pondrel.EN, names matched without
// regard to case) is loaded and its translator installed, then reinitializeForms() is called so
// that every existing form re-applies its texts. True only when the module was loaded. Whenever
// the program stays Japanese, Qt's own Japanese texts are installed for its dialogs and buttons.
// A missing, unreadable or damaged module shows no message.
bool SelectResource(bool enuSwitch, const std::function<void()>& reinitializeForms);

// The string table, looked up by id each time it is used: in Japanese the program's own texts,
// after SelectResource chose English the module's. An unknown id gives "".
QString LoadResString(int id);

inline constexpr int _Connect = 65520, _DisConnect = 65521, _NotConnected = 65522, _GateWay = 65523,
                     _CantConnect = 65524, _Connecting = 65525, _ConnectErr = 65526;

// The platform's own texts in the same table: the captions of message boxes.
inline constexpr int _MsgDlgWarning = 65500, _MsgDlgError = 65501, _MsgDlgInformation = 65502,
                     _MsgDlgConfirm = 65503;

// The caption of error boxes: "エラー", or the module's text.
QString ErrorCaption();

} // namespace pondrel
