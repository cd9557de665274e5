#pragma once
// The home screen of the signed-in user: the Chats, Status and Calls tabs, the profile
// button and the More menu, and the floating new-chat button. It stays at the bottom of
// the stack until a flow replaces every screen (log-out, a new sign-in, a server change).
//
// Its eight socket listeners are bound to the page, so they go with it; a new home screen
// is built whenever the socket is replaced.

#include "home/chat_list_logic.h"

#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class ChatListView;
class QPushButton;
class QStackedWidget;
class UserAvatar;
namespace tk {
class AppBar;
}

class ChatListPage : public QWidget {
    Q_OBJECT
public:
    explicit ChatListPage(QString me, QString name, QWidget *parent = nullptr);

    QString me() const { return m_me; }
    QString name() const { return m_name; }
    const QList<chat_list::ChatSummary> &chats() const { return m_chats; }
    const QList<chat_list::GroupSummary> &groups() const { return m_groups; }
    std::optional<QString> myPhoto() const { return m_myPhoto; }
    /// The favourite keys in the order they were added.
    QStringList favourites() const { return m_favourites; }
    chat_list::Filter filter() const { return m_filter; }
    ChatListView *chatsView() const { return m_view; }
    /// The rows as drawn now (all of them, whatever the filter).
    QList<chat_list::ChatListItem> allItems() const;

    void setFilter(chat_list::Filter filter);
    /// Adds the key to the favourites or removes it, redraws and stores the whole set.
    void toggleFav(const QString &key);

    QCoro::Task<> loadChats();
    QCoro::Task<> loadGroups();
    QCoro::Task<> loadMe();
    /// "new_group", "new_broadcast", "starred", "read_all", "settings".
    QCoro::Task<> onMenu(QString choice);
    QCoro::Task<> createGroup();
    /// The conversation, profile, new chat and settings screens come later; until then
    /// these announce the request (signals below) and change nothing.
    void openChat(const QString &phone, const QString &name);
    void openGroup(const QString &groupId, const QString &name);
    void newChat();
    void openProfile();
    QCoro::Task<> readAll();
    QCoro::Task<> logout();

signals:
    /// A row was opened: push the conversation screen here, then reload its list when it
    /// closes (loadChats for a chat, loadGroups for a group).
    void chatOpened(const QString &phone, const QString &name);
    void groupOpened(const QString &groupId, const QString &name);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void redraw();
    void bindSocket();
    void openRow(const chat_list::ChatListItem &item);
    QCoro::Task<> askFavourite(chat_list::ChatListItem item);
    QCoro::Task<> openMenu();
    void message(const QString &english);
    void placeFab();

    QString m_me;
    QString m_name;
    QList<chat_list::ChatSummary> m_chats;
    QList<chat_list::GroupSummary> m_groups;
    std::optional<QString> m_myPhoto;
    QStringList m_favourites;
    chat_list::Filter m_filter = chat_list::Filter::All;
    // A reply is applied only when it answers the newest request of its list.
    quint64 m_chatsTicket = 0;
    quint64 m_groupsTicket = 0;
    quint64 m_meTicket = 0;

    tk::AppBar *m_bar = nullptr;
    UserAvatar *m_avatar = nullptr;
    QStackedWidget *m_tabs = nullptr;
    ChatListView *m_view = nullptr;
    QPushButton *m_fab = nullptr;
};
