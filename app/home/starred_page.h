#pragma once
// "Starred messages": the messages starred on this machine, newest star first, with who
// wrote them, a preview and the date. A snapshot of the store taken when the page opens.

#include "core/star_store.h"

#include <QList>
#include <QString>
#include <QWidget>

class QVBoxLayout;
class QScrollArea;
class Text;

class StarredPage : public QWidget {
    Q_OBJECT
public:
    explicit StarredPage(QString me, QWidget *parent = nullptr);

    const QList<StarredMessage> &items() const { return m_items; }
    bool loaded() const { return m_loaded; }
    /// Removes the star of a message and reloads.
    void unstar(const QJsonValue &id);

private:
    void load();
    void rebuild();

    QString m_me;
    QList<StarredMessage> m_items;
    bool m_loaded = false;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_list = nullptr;
    QVBoxLayout *m_listLayout = nullptr;
    Text *m_empty = nullptr;
};
