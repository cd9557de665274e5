#pragma once
// The Chats tab of the home screen: the filter chips and the rows that pass the chosen
// filter (or the filter's empty text). It only shows; the page owns the state and decides.

#include "home/chat_list_logic.h"

#include <QList>
#include <QPoint>
#include <QSet>
#include <QString>
#include <QWidget>

class QAbstractButton;
class QHBoxLayout;
class QScrollArea;
class QVBoxLayout;
class Text;

class ChatListView : public QWidget {
    Q_OBJECT
public:
    explicit ChatListView(QWidget *parent = nullptr);

    /// Rebuilds chips and rows. Rows are widgets named "chatRow:" + their key.
    void setRows(const QList<chat_list::ChatListItem> &items, const QSet<QString> &favourites,
                 chat_list::Filter filter);

    /// The keys of the rows shown, top first.
    QStringList shownKeys() const;
    /// The empty text shown (English), or empty while rows are shown.
    QString emptyText() const;
    /// The chip of a filter (objectName "chip:" + its key).
    QAbstractButton *chip(chat_list::Filter filter) const;
    QScrollArea *scrollArea() const { return m_scroll; }

signals:
    void filterChosen(chat_list::Filter filter);
    void rowTapped(const chat_list::ChatListItem &item);
    void rowLongPressed(const chat_list::ChatListItem &item, QPoint globalPos);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QList<QAbstractButton *> m_chips;
    QHBoxLayout *m_chipsLayout = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_rows = nullptr;
    QVBoxLayout *m_rowsLayout = nullptr;
    Text *m_empty = nullptr;
    QStringList m_shown;
};
