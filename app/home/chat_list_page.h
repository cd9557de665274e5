#pragma once
// The home screen of the signed-in user: the Chats, Status and Calls tabs, the profile
// button and the More menu, and the floating new-chat button. It stays at the bottom of
// the stack until a flow replaces every screen (log-out, a new sign-in, a server change).
// Every screen it opens, and the Status and Calls tabs, come through home_routes.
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

class ChatsTab;
class QJsonObject;
class QPushButton;
class QTimer;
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
    ChatsTab *chatsView() const { return m_view; }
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
    /// Opens the conversation through its route; when it closes, its list reloads.
    QCoro::Task<> openChat(QString phone, QString name);
    QCoro::Task<> openGroup(QString groupId, QString name);
    /// The new chat screen: its "group" starts createGroup, a {phone, name} map openChat.
    QCoro::Task<> newChat();
    /// The own profile: afterwards loadMe, and both lists when it changed them.
    QCoro::Task<> openProfile();
    /// The settings screen: its "logout" logs out.
    QCoro::Task<> openSettings();
    QCoro::Task<> readAll();
    QCoro::Task<> logout();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void refreshTitle();
    void redraw();
    /// One redraw for every change of this turn of the event loop (a burst of events).
    void scheduleRedraw();
    /// One fetch of a list for a burst of events it cannot apply.
    void scheduleChats();
    void scheduleGroups();
    void bindSocket();
    void onMessage(const QJsonObject &message);
    void onGroupMessage(const QJsonObject &message);
    void onPresence(const QJsonObject &payload);
    QCoro::Task<> loadPerson(QString phone);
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
    // A fetch on its way may answer from before an event applied meanwhile: it is
    // fetched again once the answer is in.
    bool m_chatsLoading = false;
    bool m_groupsLoading = false;
    bool m_chatsStale = false;
    bool m_groupsStale = false;
    bool m_redrawPending = false;
    QTimer *m_chatsLater = nullptr;
    QTimer *m_groupsLater = nullptr;

    tk::AppBar *m_bar = nullptr;
    UserAvatar *m_avatar = nullptr;
    QStackedWidget *m_tabs = nullptr;
    ChatsTab *m_view = nullptr;
    QPushButton *m_fab = nullptr;
};
