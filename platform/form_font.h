#pragma once

// The forms' font. The forms are drawn in "Tahoma" of a given character height in pixels, which
// a form file cannot hold (it stores point sizes). Where Tahoma is missing, fontconfig's nearest
// match in a Japanese locale, and the face that font merging takes the Japanese glyphs from in
// any locale, is a fixed-width Gothic face in which captions look typed; so the font names its
// faces in order: Latin from a sans face of Tahoma's kind, Japanese from a proportional Gothic
// face. Faces the system lacks are skipped; with none of them, fontconfig's choice stands.

#include <QFont>

namespace pondrel {

QFont FormFont(int pixelHeight);

} // namespace pondrel
