/*
 * Builds the forms' fonts at a given pixel height; the fixed font checks the face actually
 * resolved and falls back to the system's fixed font.
 */
#include "platform/qt/form_font.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QStringList>

namespace pondrel {

QFont FormFont(int pixelHeight) {
    QFont font;
    font.setFamilies(
        {QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans"), QStringLiteral("IPAPGothic")});
    font.setPixelSize(pixelHeight);
    return font;
}

QFont FixedFont(int pixelHeight) {
    QFont font;
    font.setFamilies({QStringLiteral("Courier New"), QStringLiteral("Liberation Mono")});
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPixelSize(pixelHeight);
    if (!QFontInfo(font).fixedPitch()) {
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        // systemFont carries its own size, so the pixel height is set again.
        font.setPixelSize(pixelHeight);
    }
    return font;
}

} // namespace pondrel
