/*
 * Shows and keeps current one peer's side of a one-to-one conversation: the header's name, photo,
 * presence and typing line, the blocked bar and the message list. The constructor builds both
 * bars, hands them to the shared conversation layout, draws the header once from the name it was
 * given, then starts loading the history, the peer's profile, presence and block state. Socket
 * events reach the private on… handlers, and each handler except onOnceOpened drops any event
 * whose peer field is not m_phone. m_peerName, m_peerPhoto, m_online and m_peerTyping are shown
 * only through refreshPeer, and m_blocked is shown only through refreshBlocked, so every change of
 * them is followed by the matching refresh.
 */
#include "chat/chat_page.h"

#include "chat/chat_header.h"
#include "chat/chat_input.h"
#include "chat/chat_routes.h"
#include "chat/chat_tools.h"
#include "chat/conversation_logic.h"
#include "core/api.h"
#include "core/i18n.h"
#include "core/json_body.h"
#include "core/socket_events.h"
#include "core/socket_service.h"
#include "widgets/record_model.h"
#include "widgets/styles.h"
#include "widgets/text.h"
#include "widgets/user_avatar.h"

#include "toolkit/accessibility.h"
#include "toolkit/helpers.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"
#include "toolkit/theme.h"

#include <QHBoxLayout>
#include <QJsonDocument>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

namespace cl = conversation_logic;

namespace {

// How long one typing event keeps "typing..." in the status line (see onTyping).
constexpr int kTypingMs = 2000;

// Reads one payload field as text; the handlers compare it with m_phone to skip events about other
// conversations.
QString textOfField(const QJsonObject &payload, const char *key)
{
    return json_body::idText(payload.value(QLatin1String(key)));
}

/// The green dot before "online".
class OnlineDot : public QWidget {
public:
    // A fixed 8×8 box; paintEvent fills all of it with a green circle.
    explicit OnlineDot(QWidget *parent) : QWidget(parent) { setFixedSize(8, 8); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(styles::kGreen);
        p.drawEllipse(rect());
    }
};

} // namespace

// m_peerName starts as the given name and is replaced when loadUser answers. Both bars must exist
// before build() takes them. The first refreshBlocked hides the blocked bar because m_blocked
// starts false.
ChatPage::ChatPage(QString me, QString phone, QString name, QWidget *parent)
    : ConversationPage(std::move(me), false, parent), m_phone(std::move(phone)), m_name(std::move(name))
{
    setObjectName(QStringLiteral("chatPage"));
    m_peerName = m_name;
    ChatBar *bar = buildNormalBar();
    m_blockedBar = buildBlockedBar();
    build({bar, QStringLiteral("chatBody"), nullptr, nullptr, m_blockedBar, {this->me(), m_phone, false, m_name}});
    refreshBlocked();
    refreshPeer();

    // Opening: the wallpaper, then five requests side by side, then the listeners.
    // Without a connection the peer's presence and typing are unknown: "Connecting…" takes
    // their place, and presence is asked again once the socket is back.
    connect(SocketService::instance(), &SocketService::connectionLostChanged, this, [this](bool lost) {
        // Presence and typing cannot be trusted while the socket is down, so both are cleared
        // rather than left showing stale values.
        if (lost) {
            m_online = false;
            m_peerTyping = false;
        }
        refreshPeer();
    });
    // Only a reconnection reloads presence; the first connection is already covered by the
    // loadOnline call below.
    connect(SocketService::instance(), &SocketService::connected, this, [this](bool again) {
        if (again)
            loadOnline();
    });
    tools()->loadWallpaper(cl::wallpaperKeyOfChat(m_phone));
    // The history path is /messages/<me>/<peer phone>.
    loadHistory(QStringLiteral("/messages/") + this->me() + QLatin1Char('/') + m_phone);
    loadOnline();
    loadUser();
    loadBlockState();
    // Started without waiting for its answer; opening the page counts as reading the chat.
    markRead();
    listen<ChatPage>({
        {socket_events::kNewMessage, &ChatPage::onNew},         {socket_events::kMessageSent, &ChatPage::onSent},
        {socket_events::kTyping, &ChatPage::onTyping},          {socket_events::kPresence, &ChatPage::onPresence},
        {socket_events::kProfileUpdated, &ChatPage::onProfile}, {socket_events::kMessagesStatus, &ChatPage::onStatus},
        {socket_events::kMessageDeleted, &ChatPage::onDeleted}, {socket_events::kOnceOpened, &ChatPage::onOnceOpened},
    });
    tk::setFirstFocus(input());
}

ChatBar *ChatPage::buildNormalBar()
{
    auto *bar = new ChatBar;
    bar->setObjectName(QStringLiteral("chatBar"));
    addBackButton(bar);

    // The middle: avatar, name and status line; a click or Enter opens the contact.
    auto *title = new TapRow(bar);
    title->setObjectName(QStringLiteral("peerTitle"));
    auto *titleRow = new QHBoxLayout(title);
    titleRow->setContentsMargins(2, 4, 4, 4);
    titleRow->setSpacing(10);
    // No photo yet; refreshPeer sets it once loadUser has one.
    m_avatar = new UserAvatar(std::nullopt, m_peerName, 18, QString(), title);
    titleRow->addWidget(m_avatar);
    auto *names = new QVBoxLayout;
    names->setSpacing(0);
    names->addStretch(1);
    m_title = new Text(m_peerName);
    m_title->setObjectName(QStringLiteral("peerName"));
    tk::setRole(m_title, "appBarTitle");
    m_title->setMaxLines(1);
    names->addWidget(m_title);
    m_statusLine = new QWidget(title);
    auto *statusRow = new QHBoxLayout(m_statusLine);
    statusRow->setContentsMargins(0, 0, 0, 0);
    statusRow->setSpacing(5);
    m_dot = new OnlineDot(m_statusLine);
    statusRow->addWidget(m_dot);
    m_statusText = new Text;
    m_statusText->setObjectName(QStringLiteral("peerStatus"));
    tk::setRole(m_statusText, "appBarSubtitle");
    QFont small = m_statusText->font();
    small.setPointSizeF(12);
    m_statusText->setFont(small);
    statusRow->addWidget(m_statusText, 1);
    names->addWidget(m_statusLine);
    names->addStretch(1);
    titleRow->addLayout(names, 1);
    title->onTap = [this] { openContact(); };
    m_peerTitle = title;
    // The tap handler is set anyway, but the row only accepts taps while an openContact route
    // exists, and openContact itself checks the slot again.
    title->setTappable(bool(chat_routes::routes().openContact));
    bar->addMiddle(title);

    // The buttons are hidden when no call slot is set. The click handlers read the slot again at
    // click time, so a slot emptied later makes the click do nothing.
    const bool calls = bool(chat_routes::routes().startCall);
    auto *voice = bar->addButton(QStringLiteral("call"), QStringLiteral("Voice call"), QStringLiteral("voiceCall"));
    auto *video = bar->addButton(QStringLiteral("videocam"), QStringLiteral("Video call"), QStringLiteral("videoCall"));
    voice->setVisible(calls);
    video->setVisible(calls);
    connect(voice, &QToolButton::clicked, this, [this] {
        if (const auto &start = chat_routes::routes().startCall)
            start(m_phone, m_peerName, false);
    });
    connect(video, &QToolButton::clicked, this, [this] {
        if (const auto &start = chat_routes::routes().startCall)
            start(m_phone, m_peerName, true);
    });
    addMoreButton(bar);
    return bar;
}

QWidget *ChatPage::buildBlockedBar()
{
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("blockedBar"));
    tk::setRole(bar, "card");
    bar->setAttribute(Qt::WA_StyledBackground, true);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 10, 12, 10);
    auto *text = new Text(QStringLiteral("You blocked this person"));
    text->setObjectName(QStringLiteral("blockedText"));
    row->addWidget(text, 1);
    auto *unblock = new QPushButton(bar);
    unblock->setObjectName(QStringLiteral("unblockButton"));
    tk::setRole(unblock, "textButton");
    // Sets the label now and again on each language change. The connection's context is the
    // button, so it ends when the button is destroyed.
    const auto name = [unblock] { unblock->setText(i18n::tr(QStringLiteral("Unblock"))); };
    name();
    connect(AppLang::instance(), &AppLang::languageChanged, unblock, name);
    // The bar only shows while m_blocked is true, so toggleBlock here unblocks straight away,
    // without the confirmation it asks for when blocking.
    connect(unblock, &QPushButton::clicked, this, [this] { toggleBlock(); });
    row->addWidget(unblock);
    return bar;
}

// The status line keeps this order: lost connection, then typing, then online. For example, with
// the connection up, typing true and online true, the line shows "typing..." with no dot. With all
// three false the whole line is hidden.
void ChatPage::refreshPeer()
{
    m_title->setData(m_peerName);
    m_peerTitle->setAccessibleName(m_title->shownText());
    m_avatar->setName(m_peerName);
    m_avatar->setPhoto(m_peerPhoto);
    const bool lost = SocketService::instance()->connectionLost();
    m_statusLine->setVisible(lost || m_peerTyping || m_online);
    m_dot->setVisible(!lost && !m_peerTyping && m_online);
    m_statusText->setData(lost         ? QStringLiteral("Connecting…")
                          : m_peerTyping ? QStringLiteral("typing...")
                                         : QStringLiteral("online"));
    emit peerChanged();
}

void ChatPage::refreshBlocked()
{
    m_blockedBar->setVisible(m_blocked);
    input()->setVisible(!m_blocked);
}

// The guard is checked after the await because the page may have closed meanwhile. A failed
// request leaves m_online as it was. A missing or non-bool "online" counts as offline, and so does
// a lost connection at the moment the answer arrives.
QCoro::Task<> ChatPage::loadOnline()
{
    auto self = tk::guard(this);
    const api::Result r = co_await api::get(QStringLiteral("/online/") + m_phone);
    if (!self || !r.ok())
        co_return;
    const QJsonValue online = QJsonDocument::fromJson(r->body).object().value(QStringLiteral("online"));
    m_online = online.isBool() && online.toBool() && !SocketService::instance()->connectionLost();
    refreshPeer();
}

// A non-string "name" falls back to the name given to the constructor. An empty photo string
// counts as no photo.
QCoro::Task<> ChatPage::loadUser()
{
    auto self = tk::guard(this);
    const api::Result r = co_await api::get(QStringLiteral("/user/") + m_phone);
    if (!self || !r.ok())
        co_return;
    const QJsonObject user = QJsonDocument::fromJson(r->body).object();
    const QJsonValue name = user.value(QStringLiteral("name"));
    m_peerName = name.isString() ? name.toString() : m_name;
    const QJsonValue photo = user.value(QStringLiteral("photo"));
    m_peerPhoto = photo.isString() && !photo.toString().isEmpty() ? std::optional<QString>(photo.toString())
                                                                   : std::nullopt;
    refreshPeer();
}

// Blocked when any element of the returned array equals m_phone. A body that is not an array
// parses as an empty array, so the peer counts as not blocked. A failed request keeps the current
// state.
QCoro::Task<> ChatPage::loadBlockState()
{
    auto self = tk::guard(this);
    const api::Result r = co_await api::get(QStringLiteral("/blocks"));
    if (!self || !r.ok())
        co_return;
    bool found = false;
    for (const QJsonValue &v : QJsonDocument::fromJson(r->body).array())
        found = found || json_body::asText(v) == m_phone;
    m_blocked = found;
    refreshBlocked();
}

// Fire and forget: there is no guard and the answer is ignored. It runs on open and again for each
// new incoming message.
QCoro::Task<> ChatPage::markRead()
{
    const QJsonObject body{{QStringLiteral("me"), me()}, {QStringLiteral("other"), m_phone}};
    co_await api::postJson(QStringLiteral("/read"), body);
}

// Upserts the message into the model, then scrolls to the newest message.
void ChatPage::addMsg(const QJsonObject &message)
{
    model()->upsert(message);
    scrollDown();
}

// Upserts without scrolling; used for state changes of messages that are already listed.
void ChatPage::upsertAll(const QList<QJsonObject> &changed)
{
    for (const QJsonObject &m : changed)
        model()->upsert(m);
}

// Only the peer's own messages are handled here. My messages arrive as kMessageSent. Since the
// page is open, each incoming message is reported as read at once.
void ChatPage::onNew(const QJsonArray &args)
{
    const QJsonObject m = payloadOf(args);
    if (textOfField(m, "from") != m_phone)
        return;
    addMsg(m);
    markRead();
}

void ChatPage::onSent(const QJsonArray &args)
{
    const QJsonObject m = payloadOf(args);
    if (textOfField(m, "to") == m_phone)
        acceptOwn(m);
}

void ChatPage::onTyping(const QJsonArray &args)
{
    if (textOfField(payloadOf(args), "from") != m_phone)
        return;
    m_peerTyping = true;
    refreshPeer();
    // Each event ends its own two seconds; a later one does not postpone an earlier one.
    QTimer::singleShot(kTypingMs, this, [this] {
        m_peerTyping = false;
        refreshPeer();
    });
}

void ChatPage::onPresence(const QJsonArray &args)
{
    const QJsonObject p = payloadOf(args);
    if (textOfField(p, "phone") != m_phone)
        return;
    // Unlike loadOnline, this does not check whether the connection is lost; a non-bool value
    // counts as offline.
    m_online = p.value(QStringLiteral("online")).isBool() && p.value(QStringLiteral("online")).toBool();
    refreshPeer();
}

void ChatPage::onProfile(const QJsonArray &args)
{
    // Any profile change reloads the whole user record rather than reading the event's fields.
    if (textOfField(payloadOf(args), "phone") == m_phone)
        loadUser();
}

void ChatPage::onStatus(const QJsonArray &args)
{
    const QJsonObject p = payloadOf(args);
    // A status that is not a string is ignored. raisedStatus returns only the messages whose
    // status changes, and only those are upserted.
    if (textOfField(p, "by") != m_phone || !p.value(QStringLiteral("status")).isString())
        return;
    upsertAll(cl::raisedStatus(messages(), me(), p.value(QStringLiteral("status")).toString()));
}

void ChatPage::onDeleted(const QJsonArray &args)
{
    const QJsonObject p = payloadOf(args);
    const QString id = textOfField(p, "id");
    if (id.isEmpty())
        return;
    // Only a boolean true "kept" keeps the message with a mark; a missing or false value removes
    // it.
    if (p.value(QStringLiteral("kept")).isBool() && p.value(QStringLiteral("kept")).toBool())
        markKept(id);
    else
        applyDeleted(id);
}

void ChatPage::onOnceOpened(const QJsonArray &args)
{
    // Not filtered by peer; the list of changed messages comes from afterOnceOpened, matched by
    // the event's id.
    upsertAll(cl::afterOnceOpened(messages(), textOfField(payloadOf(args), "id")));
}
