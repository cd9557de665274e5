#pragma once
// ChatPage: the conversation between me and one other person. It opens with the whole
// history (merged by id with what arrived live meanwhile), follows new messages, delivery
// and read states, deletes, one-time opens, typing and presence live, reports the chat as
// read, and offers the calls, the search, the selection, the gallery, the wallpaper and
// the chat's menus. Under the messages: the blocked bar while the peer is blocked, else
// the input (the composer, or a plain text row without one).
//
// The messages are the server's records as received, kept in one RecordModel keyed by
// id and changed in place; what I send shows when the server echoes it.

#include "chat/bubble_logic.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

class ChatHeader;
class ChatInput;
class ChatTools;
class MessageActions;
class MessageListView;
class PalvoChatBackground;
class QLabel;
class QPushButton;
class QToolButton;
class RecordModel;
class Text;
class UserAvatar;
namespace sio {
class Client;
}

class ChatPage : public QWidget {
    Q_OBJECT
public:
    ChatPage(QString me, QString phone, QString name, QWidget *parent = nullptr);
    ~ChatPage() override;

    QString me() const { return m_me; }
    QString phone() const { return m_phone; }
    QString peerName() const { return m_peerName; }
    std::optional<QString> peerPhoto() const { return m_peerPhoto; }
    bool peerTyping() const { return m_peerTyping; }
    bool online() const { return m_online; }
    bool blocked() const { return m_blocked; }
    /// The conversation, oldest first.
    QList<QJsonObject> messages() const;
    RecordModel *model() const { return m_messages; }
    MessageListView *list() const { return m_list; }
    ChatTools *tools() const { return m_tools; }
    ChatHeader *header() const { return m_header; }
    ChatInput *input() const { return m_input; }
    QWidget *blockedBar() const { return m_blockedBar; }
    PalvoChatBackground *background() const { return m_background; }
    /// The history has been applied (200) or failed.
    bool historyLoaded() const { return m_historyDone; }

    // What the bubbles, the header and the menus ask for.
    void onAction(const QJsonObject &message, bubble_logic::MsgAction action);
    QCoro::Task<> deleteForMe(QJsonObject message);
    QCoro::Task<> deleteForEveryone(QJsonObject message);
    QCoro::Task<> deleteSelected();
    QCoro::Task<> toggleBlock();
    QCoro::Task<> reportUser();
    QCoro::Task<> clearChat();
    QCoro::Task<> openContact();
    void saveContactToPhone();
    void openMedia();
    QCoro::Task<> openMoreMenu();
    /// The message id deleted for everyone / kept with a mark (the reply or the event).
    void applyDeleted(const QString &id);
    void markKept(const QString &id);

signals:
    /// The header's state changed (name, photo, typing, presence, blocked).
    void peerChanged();

private:
    QWidget *buildNormalBar();
    QWidget *buildBlockedBar();
    void refreshPeer();
    void refreshBlocked();
    void listen();

    QCoro::Task<> loadOld();
    QCoro::Task<> loadOnline();
    QCoro::Task<> loadUser();
    QCoro::Task<> loadBlockState();
    QCoro::Task<> markRead();
    void addMsg(const QJsonObject &message);
    void scrollDown();
    void upsertAll(const QList<QJsonObject> &changed);

    void onNew(const QJsonArray &args);
    void onSent(const QJsonArray &args);
    void onTyping(const QJsonArray &args);
    void onPresence(const QJsonArray &args);
    void onProfile(const QJsonArray &args);
    void onStatus(const QJsonArray &args);
    void onDeleted(const QJsonArray &args);
    void onOnceOpened(const QJsonArray &args);

    void say(const QString &english, int ms = 4000);

    QString m_me;
    QString m_phone;
    QString m_name;
    QString m_peerName;
    std::optional<QString> m_peerPhoto;
    bool m_peerTyping = false;
    bool m_online = false;
    bool m_blocked = false;
    bool m_historyDone = false;

    RecordModel *m_messages = nullptr;
    ChatTools *m_tools = nullptr;
    MessageActions *m_actions = nullptr;
    ChatHeader *m_header = nullptr;
    MessageListView *m_list = nullptr;
    PalvoChatBackground *m_background = nullptr;
    ChatInput *m_input = nullptr;
    QWidget *m_blockedBar = nullptr;
    UserAvatar *m_avatar = nullptr;
    Text *m_title = nullptr;
    QWidget *m_peerTitle = nullptr;
    QWidget *m_statusLine = nullptr;
    Text *m_statusText = nullptr;
    QWidget *m_dot = nullptr;
    QToolButton *m_more = nullptr;

    QPointer<sio::Client> m_socket;
    QList<quint64> m_listeners;
};
