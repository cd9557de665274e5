#pragma once
// "Starred messages": the messages starred on this machine, newest star first, with who
// wrote them, a preview and the date. A snapshot of the store taken when the page opens.
// The rows are a RecordModel (keyed by message id) painted by starred_row::Delegate.

#include "core/star_store.h"
#include "home/starred_row_delegate.h"

#include <QList>
#include <QString>
#include <QWidget>

class RecordListView;
class RecordModel;
class Text;

class StarredPage : public QWidget {
    Q_OBJECT
public:
    explicit StarredPage(QString me, QWidget *parent = nullptr);

    const QList<StarredMessage> &items() const { return m_items; }
    bool loaded() const { return m_loaded; }
    /// Removes the star of a message and reloads.
    void unstar(const QJsonValue &id);
    /// The list (objectName "starredList"); its rows are keyed by message id.
    RecordListView *list() const { return m_list; }
    /// How the row of a message is drawn now (viewport coordinates); empty when not shown.
    starred_row::Layout shownRow(const QString &id) const;

private:
    void load();
    void showItems();

    QString m_me;
    QList<StarredMessage> m_items;
    bool m_loaded = false;
    RecordModel *m_model = nullptr;
    RecordListView *m_list = nullptr;
    Text *m_empty = nullptr;
};
