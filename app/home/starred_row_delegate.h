#pragma once
// Paints one row of the starred messages: the amber star (its button), who wrote the
// message, a preview of at most three lines, and the date and time on two lines at the end.
// Records are StarStore's.

#include "widgets/record_delegate.h"

#include <QFont>
#include <QRect>
#include <QStringList>

namespace starred_row {

struct Layout {
    QRect column, star, title, preview, date, divider;
    QString titleShown;
    QStringList previewLines; // as drawn, the last one cut with an ellipsis when needed
    QStringList dateLines;    // the date, then the time
    QFont titleFont, previewFont, dateFont;
    int height = 0;
};

Layout rowLayout(const QRect &column, const QJsonObject &record, const QString &me, bool lastRow,
                 const QFont &base, Qt::LayoutDirection direction);

class Delegate : public RecordDelegate {
    Q_OBJECT
public:
    Delegate(QString me, QObject *parent = nullptr);

    /// The star button of the row at rowRect (viewport coordinates).
    QRect starRect(const QRect &rowRect, Qt::LayoutDirection direction) const;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

private:
    QString m_me;
};

} // namespace starred_row
