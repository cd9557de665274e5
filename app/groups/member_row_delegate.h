#pragma once
// Paints one member row of the group information screen: the avatar, the name (with
// " (You)" on my own row) over the number, an "Admin" label, and a menu button when the
// row has a menu. Records: {"phone", "title", "photo", "admin", "menu"}.

#include "widgets/record_delegate.h"

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QRect>

namespace member_row {

inline constexpr int kHeight = 64;

struct Layout {
    QRect avatar, title, phone, admin, menu;
    QFont titleFont, phoneFont, adminFont;
};

/// The parts of a row; admin and menu are empty when the row shows none.
Layout rowLayout(const QRect &row, const QFont &base, Qt::LayoutDirection direction, bool admin, bool menu);

class Delegate : public RecordDelegate {
    Q_OBJECT
public:
    explicit Delegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    /// The menu button, named for the member it is for.
    QList<Part> accessibleParts(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    /// The menu button's icon, drawn once per colour and pixel ratio (an SVG render per
    /// row would cost more than the rest of the row).
    QPixmap menuIcon(const QColor &colour, qreal devicePixelRatio) const;

    mutable QPixmap m_menuIcon;
    mutable QColor m_menuColour;
    mutable qreal m_menuRatio = 0;
};

} // namespace member_row
