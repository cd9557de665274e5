#pragma once
// StatusTab: the home screen's Status tab. The user's own row (with the plus badge that
// adds a post), then "Recent updates": one row per other user with live posts, in the
// server's order, its ring blue while a post is unseen. It reloads every 15 s, on the
// socket's "status_updated", on F5 or the refresh button, and when a screen it opened
// comes back.

#include "widgets/record_delegate.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <optional>

class QPushButton;
class QToolButton;
class RecordListView;
class RecordModel;
class StatusRing;
class Text;
class UserAvatar;

/// Paints another user's row: ring and avatar, name (or phone), the age of the last post.
class StatusRowDelegate : public RecordDelegate {
    Q_OBJECT
public:
    using RecordDelegate::RecordDelegate;
    static constexpr int kRowHeight = 76;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

class StatusTab : public QWidget {
    Q_OBJECT
public:
    StatusTab(QString me, QString name, QWidget *parent = nullptr);

    const QList<QJsonObject> &mine() const { return m_mine; }
    const QList<QJsonObject> &others() const { return m_others; }
    std::optional<QString> ownPhoto() const { return m_ownPhoto; }
    bool loaded() const { return m_loaded; }
    RecordModel *model() const { return m_model; }
    RecordListView *list() const { return m_list; }
    StatusRing *ownRing() const { return m_ownRing; }

    /// The display's name and subtitle lines of an entry (tests and screen readers).
    static QString titleOf(const QJsonObject &entry);

    QCoro::Task<> load();

signals:
    /// A load has ended (whether it changed anything or not).
    void loadFinished();

private:
    void apply(const QJsonObject &feed, const std::optional<QString> &photo);
    void finishLoad();
    void redrawOwn();
    QCoro::Task<> openOther(int row);
    QCoro::Task<> openMine();
    QCoro::Task<> addStatus();
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

    QString m_me;
    QString m_name;
    QList<QJsonObject> m_mine;
    QList<QJsonObject> m_others;
    std::optional<QString> m_ownPhoto;
    bool m_loaded = false;
    QTimer m_refreshTimer;

    QPushButton *m_ownRow;
    StatusRing *m_ownRing;
    UserAvatar *m_ownAvatar;
    QToolButton *m_badge;
    Text *m_ownSubtitle;
    Text *m_empty;
    RecordModel *m_model;
    RecordListView *m_list;
};
