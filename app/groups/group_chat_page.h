#pragma once
// GroupChatPage: the conversation of one group. It opens with the group's whole history
// (merged by id with what arrived live meanwhile), follows the group's new messages,
// deletes, renames and its removal live, reports the group as read, hides the messages
// of numbers I blocked, and offers the group's voice and video call with a banner for a
// call already running. The composer under the messages writes to the group; the
// actions on messages, on a selection and on the group as a whole are here too.
//
// The messages are the server's records as received, kept in one RecordModel keyed by
// id and changed in place; what I send shows when the server echoes it.

#include "chat/bubble_logic.h"
#include "groups/group_chat_logic.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <optional>

class ChatHeader;
class ChatInput;
class ChatTools;
class HiddenSenders;
class MessageActions;
class MessageListView;
class PalvoChatBackground;
class QLabel;
class QToolButton;
class RecordModel;
class Text;
class UserAvatar;
namespace sio {
class Client;
}

class GroupChatPage : public QWidget {
    Q_OBJECT
public:
    GroupChatPage(QString me, QString groupId, QString name, QWidget *parent = nullptr);
    ~GroupChatPage() override;

    QString me() const { return m_me; }
    QString groupId() const { return m_groupId; }
    QString groupName() const { return m_groupName; }
    std::optional<QString> groupPhoto() const { return m_groupPhoto; }
    const QSet<QString> &blockedPhones() const { return m_blocked; }
    /// The conversation, oldest first (hidden senders' messages included).
    QList<QJsonObject> messages() const;
    RecordModel *model() const { return m_messages; }
    MessageListView *list() const { return m_list; }
    ChatTools *tools() const { return m_tools; }
    ChatHeader *header() const { return m_header; }
    ChatInput *input() const { return m_input; }
    PalvoChatBackground *background() const { return m_background; }
    /// The strip of a running call (hidden while there is none to show).
    QWidget *callBanner() const { return m_banner; }
    group_chat::Banner bannerState() const { return m_bannerState; }
    /// The history has been applied (200) or failed.
    bool historyLoaded() const { return m_historyDone; }

    // What the bubbles, the header and the menus ask for.
    void onAction(const QJsonObject &message, bubble_logic::MsgAction action);
    QCoro::Task<> reportPerson(QString phone, QString label);
    QCoro::Task<> blockPerson(QString phone, QString label);
    /// The reason chosen (English), or nothing.
    QCoro::Task<std::optional<QString>> pickReason(QString title);
    QCoro::Task<> deleteSelected();
    QCoro::Task<> clearGroupChat();
    QCoro::Task<> reportThisGroup();
    QCoro::Task<> openMoreMenu();
    QCoro::Task<> openInfo();
    void openMedia();
    /// The call buttons: start, join the running call (its own kind), or refuse a full one.
    void callGroup(bool video);
    /// The banner's tap: joins while it says "Join".
    void joinFromBanner();

private:
    QWidget *buildNormalBar();
    QWidget *buildBanner();
    void refreshTitle();
    void refreshBanner();
    /// The list draws nothing of the numbers in m_blocked.
    void applyBlocked();
    void listen();

    QCoro::Task<> loadOld();
    QCoro::Task<> loadInfo();
    QCoro::Task<> loadBlocked();
    QCoro::Task<> markRead();
    void scrollDown();

    void onNew(const QJsonArray &args);
    void onDeleted(const QJsonArray &args);
    void onUpdated(const QJsonArray &args);
    void onRemoved(const QJsonArray &args);

    void say(const QString &english, int ms = 4000);

    QString m_me;
    QString m_groupId;
    QString m_name;
    QString m_groupName;
    std::optional<QString> m_groupPhoto;
    QSet<QString> m_blocked;
    bool m_historyDone = false;
    group_chat::Banner m_bannerState;

    RecordModel *m_messages = nullptr;
    ChatTools *m_tools = nullptr;
    HiddenSenders *m_hidden = nullptr;
    MessageActions *m_actions = nullptr;
    ChatHeader *m_header = nullptr;
    MessageListView *m_list = nullptr;
    PalvoChatBackground *m_background = nullptr;
    ChatInput *m_input = nullptr;
    UserAvatar *m_avatar = nullptr;
    Text *m_title = nullptr;
    QWidget *m_groupTitle = nullptr;
    QToolButton *m_more = nullptr;
    QWidget *m_banner = nullptr;
    QLabel *m_bannerIcon = nullptr;
    Text *m_bannerText = nullptr;
    Text *m_bannerAction = nullptr;

    QPointer<sio::Client> m_socket;
    QList<quint64> m_listeners;
};
