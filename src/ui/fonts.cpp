/*
 * Builds fonts by family name: PaneFont looks its family up in the font database, while TahomaFont
 * hands Qt a list to choose from.
 */
#include "ui/fonts.h"

#include <QFontDatabase>
#include <QStringList>

namespace peelmark {

QFont PaneFont(int pointSize)
{
    QFont font(QStringLiteral("Courier New"), pointSize);
    if (!QFontDatabase::families().contains(QStringLiteral("Courier New"))) {
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        // The system font brings its own size, so the requested one is set again.
        font.setPointSize(pointSize);
    }
    font.setStyleHint(QFont::Monospace);
    return font;
}

QFont TahomaFont(int pixelSize, bool bold)
{
    QFont font;
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans"), QStringLiteral("Sans Serif")});
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

} // namespace peelmark
