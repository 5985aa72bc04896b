/*
 * Builds the forms' font at a pixel height, naming its preferred faces in order.
 */
#include "platform/form_font.h"

#include <QStringList>

namespace pondrel {

QFont FormFont(int pixelHeight) {
    QFont font;
    font.setFamilies(
        {QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans"), QStringLiteral("IPAPGothic")});
    font.setPixelSize(pixelHeight);
    return font;
}

} // namespace pondrel
