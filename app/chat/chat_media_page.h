#pragma once
// ChatMediaPage: what a conversation holds besides talk, newest first, in three tabs: its
// photos and videos as a grid of tiles, its documents and the web links of its plain
// messages as lists. It reads only the messages it is given; tiles load their pictures
// as they come into view.

#include <QJsonObject>
#include <QList>
#include <QWidget>

class QAbstractItemView;
class QStackedWidget;
class RecordModel;
class UnderlineTabs;

class ChatMediaPage : public QWidget {
    Q_OBJECT
public:
    explicit ChatMediaPage(const QList<QJsonObject> &messages, QWidget *parent = nullptr);

    UnderlineTabs *tabs() const { return m_tabs; }
    /// 0 media, 1 docs, 2 links.
    void showTab(int index);
    QAbstractItemView *view(int tab) const { return m_views.value(tab); }
    /// The empty text of a tab, when it shows one.
    QWidget *emptyText(int tab) const;
    RecordModel *model(int tab) const { return m_models.value(tab); }

private:
    QWidget *buildTab(int tab, QAbstractItemView *view, const QString &emptyText);
    void open(int tab, const QJsonObject &record);

    UnderlineTabs *m_tabs = nullptr;
    QStackedWidget *m_pages = nullptr;
    QList<QAbstractItemView *> m_views;
    QList<RecordModel *> m_models;
    QList<QStackedWidget *> m_stacks;
};
