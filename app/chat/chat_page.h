#pragma once
// ChatPage: the conversation between me and one other person. It opens with the whole
// history (merged by id with what arrived live meanwhile), follows new messages, delivery
// and read states, deletes, one-time opens, typing and presence live, reports the chat as
// read, and offers the calls, the search, the selection, the gallery, the wallpaper and
// the chat's menus. Under the messages: the blocked bar while the peer is blocked, else
// the input (the composer, or a plain text row without one). What I send shows when the
// server echoes it.

#include "chat/conversation_page.h"

#include <QJsonArray>
#include <QJsonObject>

#include <optional>

class ChatBar;
class TapRow;
class Text;
class UserAvatar;

class ChatPage : public ConversationPage {
    Q_OBJECT
public:
    ChatPage(QString me, QString phone, QString name, QWidget *parent = nullptr);

    QString phone() const { return m_phone; }
    QString peerName() const { return m_peerName; }
    std::optional<QString> peerPhoto() const { return m_peerPhoto; }
    bool peerTyping() const { return m_peerTyping; }
    bool online() const { return m_online; }
    bool blocked() const { return m_blocked; }
    QWidget *blockedBar() const { return m_blockedBar; }

    // What the header and the menus ask for.
    QCoro::Task<> deleteForMe(QJsonObject message);
    QCoro::Task<> deleteForEveryone(QJsonObject message);
    QCoro::Task<> toggleBlock();
    QCoro::Task<> reportUser();
    QCoro::Task<> clearChat();
    QCoro::Task<> openContact();
    void saveContactToPhone();
    QCoro::Task<> openMoreMenu() override;
    /// The message id deleted for everyone / kept with a mark (the reply or the event).
    void applyDeleted(const QString &id);
    void markKept(const QString &id);

signals:
    /// The header's state changed (name, photo, typing, presence, blocked).
    void peerChanged();

protected:
    void reportSender(const QJsonObject &message) override;
    void blockSender(const QJsonObject &message) override;

private:
    ChatBar *buildNormalBar();
    QWidget *buildBlockedBar();
    void refreshPeer();
    void refreshBlocked();

    QCoro::Task<> loadOnline();
    QCoro::Task<> loadUser();
    QCoro::Task<> loadBlockState();
    QCoro::Task<> markRead() override;
    void addMsg(const QJsonObject &message);
    void upsertAll(const QList<QJsonObject> &changed);

    void onNew(const QJsonArray &args);
    void onSent(const QJsonArray &args);
    void onTyping(const QJsonArray &args);
    void onPresence(const QJsonArray &args);
    void onProfile(const QJsonArray &args);
    void onStatus(const QJsonArray &args);
    void onDeleted(const QJsonArray &args);
    void onOnceOpened(const QJsonArray &args);

    QString m_phone;
    QString m_name;
    QString m_peerName;
    std::optional<QString> m_peerPhoto;
    bool m_peerTyping = false;
    bool m_online = false;
    bool m_blocked = false;

    QWidget *m_blockedBar = nullptr;
    UserAvatar *m_avatar = nullptr;
    Text *m_title = nullptr;
    TapRow *m_peerTitle = nullptr;
    QWidget *m_statusLine = nullptr;
    Text *m_statusText = nullptr;
    QWidget *m_dot = nullptr;
};
