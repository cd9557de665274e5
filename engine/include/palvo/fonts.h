#pragma once
// The application font: the base family followed by the Noto families of the scripts
// the application is translated into, and the colour emoji font (without it Qt falls
// back to a monochrome font for some emoji).

#include <QStringList>

namespace palvo {

/// base, then the script families and "Noto Color Emoji", without duplicates.
QStringList applicationFontFamilies(const QString &base);
/// Sets the application font to applicationFontFamilies() of the current base family.
void applyApplicationFonts();

} // namespace palvo
