#pragma once
// Our own small outline icon set (24x24 SVG, stroke in currentColor), tinted on use.

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include <optional>

class QAbstractButton;

namespace tk {

/// The icon tinted with color (default: the theme's icon colour). Unknown names give an
/// empty icon.
QIcon icon(const QString &name, const std::optional<QColor> &color = std::nullopt);
QPixmap iconPixmap(const QString &name, const QColor &color, int size, qreal devicePixelRatio = 2.0);
QStringList iconNames();
/// Sets the button's icon and keeps it tinted after theme changes (color fixed when given).
void bindIcon(QAbstractButton *button, const QString &name, const std::optional<QColor> &color = std::nullopt,
              int size = 24);

} // namespace tk
