#pragma once
// ConversationPage: what the one-to-one and the group screen are both made of. The
// messages are the server's records as received, kept in one RecordModel keyed by id and
// changed in place, with the chat tools and the message actions over them; the header in
// its three modes over the screen's own bar; the message list on the wallpapered
// background with the input under it; the history merged by id with what arrived live;
// the socket listeners, bound to the screen and removed from their socket when it goes.
// A screen builds its bar and what stands around the list, names its requests and
// events, and answers the actions that differ (reporting and blocking a sender).

#include "chat/bubble_logic.h"
#include "chat/chat_routes.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <initializer_list>
#include <utility>

class ChatBar;
class ChatHeader;
class ChatInput;
class ChatTools;
class MessageActions;
class MessageListView;
class PalvoChatBackground;
class QAbstractItemModel;
class QToolButton;
class RecordModel;
namespace sio {
class Client;
}

class ConversationPage : public QWidget {
    Q_OBJECT
public:
    ~ConversationPage() override;

    QString me() const { return m_me; }
    /// The conversation, oldest first.
    QList<QJsonObject> messages() const;
    RecordModel *model() const { return m_messages; }
    MessageListView *list() const { return m_list; }
    ChatTools *tools() const { return m_tools; }
    ChatHeader *header() const { return m_header; }
    ChatInput *input() const { return m_input; }
    PalvoChatBackground *background() const { return m_background; }
    /// The history has been applied (200) or failed.
    bool historyLoaded() const { return m_historyDone; }
    /// Messages older than the oldest one held are left on the server.
    bool hasOlder() const { return m_hasOlder; }
    /// Brings the page before the oldest message held, above it (nothing while one is on
    /// its way or none is left). Scrolling near the top asks for it.
    QCoro::Task<> loadOlder();
    /// Brings what the pages have not brought yet (the search and the gallery look at the
    /// whole conversation).
    QCoro::Task<> loadWhole();

    /// What the bubbles ask for: a reply and the deletes here, reports and blocks by the screen.
    void onAction(const QJsonObject &message, bubble_logic::MsgAction action);
    QCoro::Task<> deleteSelected();
    QCoro::Task<> openMedia();
    /// The screen's "More" menu (the main menu's last entry).
    virtual QCoro::Task<> openMoreMenu() = 0;

protected:
    ConversationPage(QString me, bool group, QWidget *parent);

    /// What a screen puts into its frame; build() lays it out once.
    struct Frame {
        QWidget *bar = nullptr;                 ///< the header's normal mode
        QString bodyName;                       ///< the body's objectName
        QAbstractItemModel *shown = nullptr;    ///< what the list draws (nullptr: the tools' shown())
        QWidget *aboveList = nullptr;           ///< optional
        QWidget *belowList = nullptr;           ///< optional, between the list and the input
        chat_routes::InputSetup input;
    };
    void build(const Frame &frame);

    /// Tells the server that what the screen shows has been read.
    virtual QCoro::Task<> markRead() = 0;
    /// A report or a block of a message's sender, as the screen has it.
    virtual void reportSender(const QJsonObject &message) = 0;
    virtual void blockSender(const QJsonObject &message) = 0;

    // Bar parts both screens have.
    QToolButton *addBackButton(ChatBar *bar);
    /// "More options": the main menu, whose "More" opens openMoreMenu().
    QToolButton *addMoreButton(ChatBar *bar);
    QToolButton *moreButton() const { return m_more; }

    MessageActions *actions() const { return m_actions; }
    /// This screen changed what the chat list shows of it beyond what the socket tells the
    /// list (a clear, a delete, a block): it closes with true, so the list fetches again.
    void noteListChanged() { m_listChanged = true; }

    /// GETs the newest page of the history at path and merges it by id with what the
    /// list holds (older pages stay above it, what came live meanwhile below it). Every
    /// (re)load of the history comes through here; older pages follow as the reader
    /// scrolls up (loadOlder), the rest when the whole is needed (loadWhole). Each
    /// reconnection of the socket (and the first connection after a failed load) GETs the
    /// newest page again and merges it into what is shown (conversation_logic::caughtUp):
    /// nothing stored while the socket was away arrives as an event, so what such a load
    /// brings is reported read (markRead), as the events' messages are.
    QCoro::Task<> loadHistory(QString path);
    /// The server's record of a message of mine (an echo, an acknowledgement): it takes
    /// the place of its pending bubble (by "cid"); one the list holds already changes nothing.
    void acceptOwn(const QJsonObject &record);
    /// Listens on the socket of this moment (none: nothing) until the screen goes.
    template <class Page>
    void listen(std::initializer_list<std::pair<const char *, void (Page::*)(const QJsonArray &)>> table)
    {
        auto *page = static_cast<Page *>(this);
        QList<std::pair<QLatin1String, std::function<void(const QJsonArray &)>>> handlers;
        for (const auto &[event, handler] : table) {
            // A copy: clang before 16 cannot capture a structured binding.
            const auto method = handler;
            handlers.append({QLatin1String(event), [page, method](const QJsonArray &args) { (page->*method)(args); }});
        }
        listenAll(handlers);
    }
    void scrollDown();
    /// A bottom message, translated, while the screen is open.
    void say(const QString &english, int ms = 4000);

    /// "Clear chat?", then the request; only its 200 empties the list.
    QCoro::Task<> clearConversation(QString path, QJsonObject body);
    /// The reasons under title, then the report with the English reason put into the body
    /// (through reasonOf when given); thanks or the refusal. Pass reasonOf as a named
    /// variable: a lambda converted in the call would be a temporary of the co_await.
    QCoro::Task<> report(QString title, QString path, QJsonObject body,
                         std::function<QString(const QString &reason)> reasonOf = {});

    /// The first argument of a socket event (its text bounded as every shown message's).
    static QJsonObject payloadOf(const QJsonArray &args);

private:
    /// Asks for the older page when the reader is near the top of what is held.
    void maybeLoadOlder();
    void listenAll(const QList<std::pair<QLatin1String, std::function<void(const QJsonArray &)>>> &handlers);
    /// My messages on their way to this conversation, as bubbles, and their fate.
    void followOutbox();
    void showUnconfirmed(const QString &cid);

    QString m_me;
    bool m_group = false;
    QString m_conversation; // the peer's phone or the group's id
    bool m_historyDone = false;
    bool m_listChanged = false;
    bool m_historyShown = false; // a history reply has been applied
    bool m_historyAsked = false; // the opening's load has been started
    QString m_historyPath;
    bool m_hasOlder = false;
    bool m_loadingOlder = false;
    bool m_whole = false; ///< every message of the conversation is held
    quint64 m_historyTicket = 0;
    RecordModel *m_messages = nullptr;
    ChatTools *m_tools = nullptr;
    MessageActions *m_actions = nullptr;
    ChatHeader *m_header = nullptr;
    MessageListView *m_list = nullptr;
    PalvoChatBackground *m_background = nullptr;
    ChatInput *m_input = nullptr;
    QToolButton *m_more = nullptr;
    QPointer<sio::Client> m_socket;
    QList<quint64> m_listeners;
};
