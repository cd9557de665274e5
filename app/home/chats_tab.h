#pragma once
// The Chats tab of the home screen: the filter chips and the rows that pass the chosen
// filter (or the filter's empty text). It only shows; the page owns the state and decides.
//
// The rows are a RecordModel under a RecordListView: a new list diffs into the model, so a
// message that changes one chat repaints that row (and moves it) and nothing else.

#include "home/chat_list_logic.h"
#include "home/chat_row_delegate.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPoint>
#include <QSet>
#include <QString>
#include <QWidget>

class QAbstractButton;
class RecordListView;
class RecordModel;
class Text;

class ChatsTab : public QWidget {
    Q_OBJECT
public:
    explicit ChatsTab(QWidget *parent = nullptr);

    /// Shows the rows that pass filter and the chip counts over all of them.
    void setRows(const QList<chat_list::ChatListItem> &items, const QSet<QString> &favourites,
                 chat_list::Filter filter);

    /// The keys of the rows shown, top first.
    QStringList shownKeys() const;
    /// The empty text shown (English), or empty while rows are shown.
    QString emptyText() const;
    /// The chip of a filter (objectName "chip:" + its key).
    QAbstractButton *chip(chat_list::Filter filter) const;
    /// The list (objectName "chatRows"); its rows are keyed by the favourite key.
    RecordListView *list() const { return m_list; }
    RecordModel *model() const { return m_model; }
    /// How the row of a key is drawn now (viewport coordinates); an empty layout when the
    /// row is not shown.
    chat_row::Layout shownRow(const QString &key) const;

signals:
    void filterChosen(chat_list::Filter filter);
    void rowTapped(const chat_list::ChatListItem &item);
    void rowLongPressed(const chat_list::ChatListItem &item, QPoint globalPos);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void centreChips();

    QList<QAbstractButton *> m_chips;
    QWidget *m_chipRow = nullptr;
    // The record last made for each row: an unchanged row gives the model the very same
    // record again, which it recognises at once (a reload of thousands then costs little).
    struct Made {
        chat_list::ChatListItem item;
        bool favourite = false;
        QJsonObject record;
    };
    QHash<QString, Made> m_made;
    RecordModel *m_model = nullptr;
    RecordListView *m_list = nullptr;
    Text *m_empty = nullptr;
};
