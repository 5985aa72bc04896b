#pragma once

// The program's language and its string table. The program speaks Japanese from its own texts,
// or English from the resource module beside the program file; the choice is made once, at
// start-up, by SelectResource, and forms and strings change together.

#include "platform/files/system_locale.h"

#include <QString>

namespace pondrel {

// English when `enuSwitch` is given (the locale, IsJapaneseLocale, is then not asked) or the
// locale is not Japanese. For English the module beside the program (pondrel.ENU, else
// pondrel.EN, names matched without regard to case) is loaded and its translator installed.
// True only when the module was loaded. Whenever the program stays Japanese, Qt's own Japanese
// texts are installed for its dialogs and buttons. A missing, unreadable or damaged module shows
// no message.
//
// Installing a translator is how every existing form learns of the new texts: Qt posts a
// QEvent::LanguageChange to each top-level widget, and each form re-applies its texts in its
// changeEvent. The event is posted, not sent: it arrives once the event loop runs, so a form
// whose constructor calls this applies the texts at once itself as well.
bool SelectResource(bool enuSwitch);

// The string table, looked up by id each time it is used: in Japanese the program's own texts,
// after SelectResource chose English the module's. An unknown id gives "".
QString LoadResString(int id);

// The ids keep the string table's own names behind a "Str" prefix (Str_Connect is the table's
// _Connect): a name that begins with an underscore and a capital letter is reserved in C++.
inline constexpr int Str_Connect = 65520, Str_DisConnect = 65521, Str_NotConnected = 65522,
                     Str_GateWay = 65523, Str_CantConnect = 65524, Str_Connecting = 65525,
                     Str_ConnectErr = 65526;

// The platform's own texts in the same table: the captions of message boxes.
inline constexpr int Str_MsgDlgWarning = 65500, Str_MsgDlgError = 65501,
                     Str_MsgDlgInformation = 65502, Str_MsgDlgConfirm = 65503;

} // namespace pondrel
