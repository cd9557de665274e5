#include "chat/chat_page.h"

#include "chat/bubble_controller.h"
#include "chat/chat_header.h"
#include "chat/chat_input.h"
#include "chat/chat_media_page.h"
#include "chat/chat_routes.h"
#include "chat/chat_tools.h"
#include "chat/conversation_logic.h"
#include "chat/message_actions.h"
#include "chat/message_list_view.h"
#include "chat/plain_chat_input.h"
#include "core/api.h"
#include "core/i18n.h"
#include "core/json_body.h"
#include "core/socket_events.h"
#include "core/socket_service.h"
#include "palvo/palvo_chat_background.h"
#include "widgets/message_kinds.h"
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
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace cl = conversation_logic;
namespace mk = message_kinds;

namespace {

constexpr int kTypingMs = 2000;

QJsonObject payloadOf(const QJsonArray &args)
{
    return args.isEmpty() ? QJsonObject() : args.first().toObject();
}

QString textOfField(const QJsonObject &payload, const char *key)
{
    return json_body::idText(payload.value(QLatin1String(key)));
}

/// The header's middle: avatar, name and status line; a click or Enter opens the contact.
class PeerTitle : public QWidget {
public:
    std::function<void()> onOpen;
    explicit PeerTitle(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("peerTitle"));
        tk::setAccessibleRole(this, QAccessible::Button);
    }
    void setOpenable(bool on)
    {
        setFocusPolicy(on ? Qt::StrongFocus : Qt::NoFocus);
        setCursor(on ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onOpen)
            onOpen();
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) &&
            onOpen) {
            onOpen();
            return;
        }
        QWidget::keyPressEvent(event);
    }
    void paintEvent(QPaintEvent *) override
    {
        if (!hasFocus() || focusPolicy() == Qt::NoFocus)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(tk::currentTheme().focusRing, 2));
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
    }
};

/// The green dot before "online".
class OnlineDot : public QWidget {
public:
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

ChatPage::ChatPage(QString me, QString phone, QString name, QWidget *parent)
    : QWidget(parent), m_me(std::move(me)), m_phone(std::move(phone)), m_name(std::move(name))
{
    setObjectName(QStringLiteral("chatPage"));
    m_peerName = m_name;

    m_messages = new RecordModel(QStringLiteral("id"), this);
    m_tools = new ChatTools(this, m_messages, false);
    m_actions = new MessageActions(this, m_messages, m_tools, m_me, false);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header = new ChatHeader(m_tools, buildNormalBar(), this);
    connect(m_header, &ChatHeader::deleteSelected, this, [this] { deleteSelected(); });
    column->addWidget(m_header);

    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("chatBody"));
    auto *bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(0);
    m_list = new MessageListView(m_me, false);
    m_list->setMessages(m_messages, m_tools->shown());
    m_list->setAccessibleName(i18n::tr(QStringLiteral("Messages")));
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
    m_list->viewport()->setAutoFillBackground(false);
    m_tools->attach(m_list);
    m_list->controller()->setActionHandler(
        [this](const QJsonObject &message, bubble_logic::MsgAction action) { onAction(message, action); });
    bodyColumn->addWidget(m_list, 1);

    m_blockedBar = buildBlockedBar();
    bodyColumn->addWidget(m_blockedBar);
    const chat_routes::InputSetup setup{m_me, m_phone, false, m_name};
    if (const auto &make = chat_routes::routes().makeInput)
        m_input = make(setup, body);
    if (!m_input)
        m_input = new PlainChatInput(m_me, m_phone, false, body);
    connect(m_input, &ChatInput::heightChanged, this, [this] { scrollDown(); });
    bodyColumn->addWidget(m_input);

    m_background = new PalvoChatBackground(body, std::nullopt, this);
    column->addWidget(m_background, 1);
    connect(m_tools, &ChatTools::wallpaperChanged, this,
            [this] { m_background->setWallpaperPath(m_tools->wallpaperPath()); });
    connect(m_tools, &ChatTools::selectionChanged, this, [this] { m_list->viewport()->update(); });
    refreshBlocked();
    refreshPeer();

    // Opening: the wallpaper, then five requests side by side, then the listeners.
    m_tools->loadWallpaper(cl::wallpaperKeyOfChat(m_phone));
    loadOld();
    loadOnline();
    loadUser();
    loadBlockState();
    markRead();
    listen();
    tk::setFirstFocus(m_input);
}

ChatPage::~ChatPage()
{
    if (m_socket)
        for (quint64 id : std::as_const(m_listeners))
            m_socket->off(id);
}

QWidget *ChatPage::buildNormalBar()
{
    auto *bar = new ChatBar;
    bar->setObjectName(QStringLiteral("chatBar"));
    auto *back = bar->addButton(isRightToLeft() ? QStringLiteral("forward") : QStringLiteral("back"),
                                QStringLiteral("Back"), QStringLiteral("backButton"));
    connect(back, &QToolButton::clicked, this, [this] {
        if (auto *nav = tk::Navigator::of(this); nav && tk::Navigator::isOpen(this))
            nav->close(this, std::nullopt);
    });

    auto *title = new PeerTitle(bar);
    auto *titleRow = new QHBoxLayout(title);
    titleRow->setContentsMargins(2, 4, 4, 4);
    titleRow->setSpacing(10);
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
    title->onOpen = [this] { openContact(); };
    m_peerTitle = title;
    title->setOpenable(bool(chat_routes::routes().openContact));
    bar->addMiddle(title);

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
    m_more = bar->addButton(QStringLiteral("more_vert"), QStringLiteral("More options"), QStringLiteral("moreButton"));
    connect(m_more, &QToolButton::clicked, this, [this] {
        m_tools->showMainMenu(
            m_more, [this] { openMedia(); }, [this] { openMoreMenu(); });
    });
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
    const auto name = [unblock] { unblock->setText(i18n::tr(QStringLiteral("Unblock"))); };
    name();
    connect(AppLang::instance(), &AppLang::languageChanged, unblock, name);
    connect(unblock, &QPushButton::clicked, this, [this] { toggleBlock(); });
    row->addWidget(unblock);
    return bar;
}

void ChatPage::refreshPeer()
{
    m_title->setData(m_peerName);
    m_peerTitle->setAccessibleName(m_title->shownText());
    m_avatar->setName(m_peerName);
    m_avatar->setPhoto(m_peerPhoto);
    m_statusLine->setVisible(m_peerTyping || m_online);
    m_dot->setVisible(!m_peerTyping && m_online);
    m_statusText->setData(m_peerTyping ? QStringLiteral("typing...") : QStringLiteral("online"));
    emit peerChanged();
}

void ChatPage::refreshBlocked()
{
    m_blockedBar->setVisible(m_blocked);
    m_input->setVisible(!m_blocked);
}

void ChatPage::listen()
{
    sio::Client *socket = SocketService::instance()->socket();
    if (!socket)
        return;
    m_socket = socket;
    using Handler = void (ChatPage::*)(const QJsonArray &);
    const std::pair<const char *, Handler> table[] = {
        {socket_events::kNewMessage, &ChatPage::onNew},         {socket_events::kMessageSent, &ChatPage::onSent},
        {socket_events::kTyping, &ChatPage::onTyping},          {socket_events::kPresence, &ChatPage::onPresence},
        {socket_events::kProfileUpdated, &ChatPage::onProfile}, {socket_events::kMessagesStatus, &ChatPage::onStatus},
        {socket_events::kMessageDeleted, &ChatPage::onDeleted}, {socket_events::kOnceOpened, &ChatPage::onOnceOpened},
    };
    for (const auto &[event, handler] : table)
        m_listeners.append(socket->on(QLatin1String(event), this,
                                      [this, handler](const QJsonArray &args) { (this->*handler)(args); }));
}

QList<QJsonObject> ChatPage::messages() const
{
    return m_messages->records();
}

QCoro::Task<> ChatPage::loadOld()
{
    auto self = tk::guard(this);
    const api::Result r = co_await api::get(QStringLiteral("/messages/") + m_me + QLatin1Char('/') + m_phone);
    if (!self)
        co_return;
    m_historyDone = true;
    if (!r.ok())
        co_return;
    // What came live while the history was on its way goes after it, once.
    m_messages->reload(cl::mergeHistory(cl::historyOf(r->body), messages()));
    scrollDown();
}

QCoro::Task<> ChatPage::loadOnline()
{
    auto self = tk::guard(this);
    const api::Result r = co_await api::get(QStringLiteral("/online/") + m_phone);
    if (!self || !r.ok())
        co_return;
    const QJsonValue online = QJsonDocument::fromJson(r->body).object().value(QStringLiteral("online"));
    m_online = online.isBool() && online.toBool();
    refreshPeer();
}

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

QCoro::Task<> ChatPage::markRead()
{
    const QJsonObject body{{QStringLiteral("me"), m_me}, {QStringLiteral("other"), m_phone}};
    co_await api::postJson(QStringLiteral("/read"), body);
}

void ChatPage::addMsg(const QJsonObject &message)
{
    m_messages->upsert(message);
    scrollDown();
}

void ChatPage::scrollDown()
{
    tk::scrollToEndAfterLayout(m_list);
}

void ChatPage::upsertAll(const QList<QJsonObject> &changed)
{
    for (const QJsonObject &m : changed)
        m_messages->upsert(m);
}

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
        addMsg(m);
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
    m_online = p.value(QStringLiteral("online")).isBool() && p.value(QStringLiteral("online")).toBool();
    refreshPeer();
}

void ChatPage::onProfile(const QJsonArray &args)
{
    if (textOfField(payloadOf(args), "phone") == m_phone)
        loadUser();
}

void ChatPage::onStatus(const QJsonArray &args)
{
    const QJsonObject p = payloadOf(args);
    if (textOfField(p, "by") != m_phone || !p.value(QStringLiteral("status")).isString())
        return;
    upsertAll(cl::raisedStatus(messages(), m_me, p.value(QStringLiteral("status")).toString()));
}

void ChatPage::onDeleted(const QJsonArray &args)
{
    const QJsonObject p = payloadOf(args);
    const QString id = textOfField(p, "id");
    if (id.isEmpty())
        return;
    if (p.value(QStringLiteral("kept")).isBool() && p.value(QStringLiteral("kept")).toBool())
        markKept(id);
    else
        applyDeleted(id);
}

void ChatPage::onOnceOpened(const QJsonArray &args)
{
    upsertAll(cl::afterOnceOpened(messages(), textOfField(payloadOf(args), "id")));
}

void ChatPage::say(const QString &english, int ms)
{
    if (tk::Navigator::isOpen(this))
        tk::showBottomMessage(this, i18n::tr(english), ms);
}

void ChatPage::openMedia()
{
    if (auto *nav = tk::Navigator::of(this); nav && tk::Navigator::isOpen(this))
        nav->push(new ChatMediaPage(messages()));
}
