/*
 * Builds the application font's family list and installs it application-wide: the current base
 * family first, then fixed fallback families for several scripts and for emoji, so that glyphs
 * missing from one family are looked up in the next family in list order.
 */
#include "palvo/fonts.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>

namespace palvo {

QStringList applicationFontFamilies(const QString &base)
{
    QStringList families;
    const QStringList wanted = {base,
                                QStringLiteral("Noto Sans"),
                                QStringLiteral("Noto Sans Malayalam"),
                                QStringLiteral("Noto Sans Tamil"),
                                QStringLiteral("Noto Sans Devanagari"),
                                QStringLiteral("Noto Sans Arabic"),
                                QStringLiteral("Noto Color Emoji")};
    for (const QString &family : wanted) {
        // An empty base and any family already in the list (compared case-insensitively) are
        // skipped, so a base equal to a fallback appears once, at the front.
        if (!family.isEmpty() && !families.contains(family, Qt::CaseInsensitive))
            families << family;
    }
    return families;
}

void applyApplicationFonts()
{
    QFont font = QApplication::font();
    const QString base = font.families().value(0, font.family());
    font.setFamilies(applicationFontFamilies(base));
    QApplication::setFont(font);
}

} // namespace palvo
