#pragma once

// The forms' fonts, each of a given character height in pixels, which a form file cannot hold
// (it stores point sizes).
//
// FormFont is "Tahoma". Where Tahoma is missing, fontconfig's nearest match in a Japanese
// locale, and the face that font merging takes the Japanese glyphs from in any locale, is a
// fixed-width Gothic face in which captions look typed; so the font names its faces in order:
// Latin from a sans face of Tahoma's kind, Japanese from a proportional Gothic face. Faces the
// system lacks are skipped; with none of them, fontconfig's choice stands.
//
// FixedFont is "Courier New", for addresses and the columns of lists. Where Courier New is
// missing it is Liberation Mono, which has Courier New's metrics; whatever the system gives,
// the face resolved is a fixed-pitch one (at 11 pixels a proportional substitute draws the dots
// of an address so small that they read as commas).

#include <QFont>

namespace pondrel {

QFont FormFont(int pixelHeight);
QFont FixedFont(int pixelHeight);

} // namespace pondrel
