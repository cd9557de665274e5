#pragma once
// Paints one community pack of the sticker packs page: the cover, the name, the line
// "N stickers · by X", and at the end the edit and delete buttons (when the record's
// "edit" / "mine" flags are true) and the filled "Add" button, or a small spinner while
// the pack is being added. Records are the server's pack objects as they stand.

#include "widgets/record_delegate.h"

#include <QFont>
#include <QRect>
#include <QSet>

#include <functional>

namespace pack_row {

enum class Action { None, Edit, Delete, Add };

struct Layout {
    QRect cover, name, line;
    QRect edit, del, add; // empty when the row has no such button
    QRect spinner;        // where the busy mark goes instead of the buttons
    QFont nameFont, lineFont, buttonFont;
    int height = 0;
};

/// busy: the pack is being added (its buttons give way to the spinner).
Layout rowLayout(const QRect &row, const QFont &base, Qt::LayoutDirection direction, const QJsonObject &pack,
                 bool busy);
/// The button under pos (viewport coordinates) of a row drawn in rowRect.
Action actionAt(const QRect &rowRect, const QFont &base, Qt::LayoutDirection direction, const QJsonObject &pack,
                bool busy, QPoint pos);
/// "N stickers · by X" (an English template).
QString lineOf(const QJsonObject &pack);

class Delegate : public RecordDelegate {
    Q_OBJECT
public:
    explicit Delegate(QObject *parent = nullptr);

    /// Tells which pack is being added now (its id in text form).
    void setBusy(std::function<bool(const QString &id)> busy) { m_busy = std::move(busy); }
    bool isBusy(const QJsonObject &pack) const;
    /// One turn of the spinner, 0 to 1 (the tab turns it while a pack is being added).
    void setTurn(double turn) { m_turn = turn; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    /// The edit, delete and add buttons a row shows, each named.
    QList<Part> accessibleParts(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    /// The edit button's tooltip "Edit pack" (the delete button has none).
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

signals:
    /// A cover arrived (or failed): the row showing it is painted again.
    void coverReady(const QString &id);

private:
    void paintCover(QPainter *painter, const QRect &rect, const QJsonObject &pack, qreal dpr) const;

    std::function<bool(const QString &)> m_busy;
    double m_turn = 0;
    mutable QSet<QString> m_asked; // covers asked for (the loader calls back once)
};

} // namespace pack_row
