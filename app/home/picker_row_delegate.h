#pragma once
// Paints one row of the member picker: the check box, the avatar, the name and "+" and
// the phone number under it. Records: {"phone", "name", "photo", "checked"}.

#include "widgets/record_delegate.h"

#include <QFont>
#include <QRect>

namespace picker_row {

struct Layout {
    QRect box; // the check box
    QRect avatar, name, phone;
    QFont nameFont, phoneFont;
    int height = 0;
};

Layout rowLayout(const QRect &row, const QFont &base, Qt::LayoutDirection direction);

class Delegate : public RecordDelegate {
    Q_OBJECT
public:
    explicit Delegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

/// Paints a check box in the theme's colours: a ring when off, a filled box with a tick
/// in the colour drawn on that fill when on.
void paintCheckBox(QPainter *painter, const QRect &box, bool checked);

} // namespace picker_row
