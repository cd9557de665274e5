#pragma once
// Paints one row of the chat list: the avatar (with the online dot), the name (with the
// favourite star right after it), the line under it, the time and the unread badge, and
// the divider under the text. The row is laid out in rowLayout(), which tests read.

#include "home/chat_list_logic.h"
#include "widgets/record_delegate.h"

#include <QFont>
#include <QRect>
#include <QString>

namespace chat_row {

inline constexpr int kHeight = 72;

/// Where each part of a row goes, and the texts as drawn (translated, elided).
struct Layout {
    QRect column;  // the row's part of the centred list column
    QRect avatar;  // the 40 px circle
    QRect dot;     // the online dot (empty when offline or a group)
    QRect name, star, subline, time, badge;
    QRect divider; // empty on the last row
    QString nameShown, sublineShown, timeShown, badgeText;
    QFont nameFont, sublineFont, timeFont, badgeFont;
};

Layout rowLayout(const QRect &column, const chat_list::ChatListItem &item, bool favourite, bool lastRow,
                 const QFont &base, Qt::LayoutDirection direction);

class Delegate : public RecordDelegate {
    Q_OBJECT
public:
    explicit Delegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

} // namespace chat_row
