#pragma once
// GroupChatPage: the conversation of one group. It opens with the group's whole history
// (merged by id with what arrived live meanwhile), follows the group's new messages,
// deletes, renames and its removal live, reports the group as read, hides the messages
// of numbers I blocked, and offers the group's voice and video call with a banner for a
// call already running. The composer under the messages writes to the group; the
// actions on messages, on a selection and on the group as a whole are here too. What I
// send shows when the server echoes it.

#include "chat/conversation_page.h"
#include "groups/group_chat_logic.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>

#include <optional>

class ChatBar;
class HiddenSenders;
class QLabel;
class TapRow;
class Text;
class UserAvatar;

class GroupChatPage : public ConversationPage {
    Q_OBJECT
public:
    GroupChatPage(QString me, QString groupId, QString name, QWidget *parent = nullptr);

    QString groupId() const { return m_groupId; }
    QString groupName() const { return m_groupName; }
    std::optional<QString> groupPhoto() const { return m_groupPhoto; }
    const QSet<QString> &blockedPhones() const { return m_blocked; }
    /// The strip of a running call (hidden while there is none to show).
    QWidget *callBanner() const;
    group_chat::Banner bannerState() const { return m_bannerState; }

    // What the header and the menus ask for.
    QCoro::Task<> reportPerson(QString phone, QString label);
    QCoro::Task<> blockPerson(QString phone, QString label);
    QCoro::Task<> clearGroupChat();
    QCoro::Task<> reportThisGroup();
    QCoro::Task<> openMoreMenu() override;
    QCoro::Task<> openInfo();
    /// The call buttons: start, join the running call (its own kind), or refuse a full one.
    void callGroup(bool video);
    /// The banner's tap: joins while it says "Join".
    void joinFromBanner();

protected:
    void reportSender(const QJsonObject &message) override;
    void blockSender(const QJsonObject &message) override;

private:
    ChatBar *buildNormalBar();
    QWidget *buildBanner();
    void refreshTitle();
    void refreshBanner();
    /// The list draws nothing of the numbers in m_blocked.
    void applyBlocked();

    QCoro::Task<> loadInfo();
    QCoro::Task<> loadBlocked();
    QCoro::Task<> markRead() override;

    void onNew(const QJsonArray &args);
    void onDeleted(const QJsonArray &args);
    void onUpdated(const QJsonArray &args);
    void onRemoved(const QJsonArray &args);

    QString m_groupId;
    QString m_name;
    QString m_groupName;
    std::optional<QString> m_groupPhoto;
    QSet<QString> m_blocked;
    group_chat::Banner m_bannerState;

    HiddenSenders *m_hidden = nullptr;
    UserAvatar *m_avatar = nullptr;
    Text *m_title = nullptr;
    Text *m_connecting = nullptr;
    TapRow *m_groupTitle = nullptr;
    TapRow *m_banner = nullptr;
    QLabel *m_bannerIcon = nullptr;
    Text *m_bannerText = nullptr;
    Text *m_bannerAction = nullptr;
};
