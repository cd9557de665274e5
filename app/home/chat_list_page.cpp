#include "home/chat_list_page.h"

#include "core/api.h"
#include "core/fav_store.h"
#include "core/i18n.h"
#include "core/memory_release.h"
#include "core/json_body.h"
#include "core/socket_events.h"
#include "core/outbox.h"
#include "core/socket_service.h"
#include "home/broadcast_page.h"
#include "home/chats_tab.h"
#include "home/home_routes.h"
#include "home/home_tabs.h"
#include "home/new_group_dialog.h"
#include "home/starred_page.h"
#include "widgets/styles.h"
#include "widgets/text.h"
#include "widgets/user_avatar.h"

#include "signin/login_page.h"

#include "toolkit/accessibility.h"
#include "toolkit/app_bar.h"
#include "toolkit/helpers.h"
#include "toolkit/icons.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"
#include "toolkit/theme.h"

#include <QAbstractButton>
#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <QEvent>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcHome, "palvo.app.home")

using chat_list::ChatListItem;
using chat_list::Filter;

namespace {

// Events that only a fetch can follow come in bursts (a group's members changing, many
// new chats at once): one fetch answers all that came within this time.
constexpr int kBurstMs = 100;

// Request bodies and menu entries are built outside the coroutines: brace-initialised
// temporaries inside a coroutine body trip the compiler.
QJsonObject groupBody(const QString &name, const QString &me, const QStringList &members)
{
    return {{QStringLiteral("name"), name},
            {QStringLiteral("creator"), me},
            {QStringLiteral("members"), QJsonArray::fromStringList(members)}};
}

QJsonObject readBody(const QString &me, const QString &other)
{
    return {{QStringLiteral("me"), me}, {QStringLiteral("other"), other}};
}

QJsonObject groupReadBody(const QString &groupId)
{
    return {{QStringLiteral("groupId"), groupId}};
}

// Decoded on a worker thread. Outside the coroutines: a capturing lambda in a coroutine
// body is destroyed twice by the compiler.
QFuture<std::optional<QList<chat_list::ChatSummary>>> decodeChats(const QByteArray &body)
{
    return QtConcurrent::run([body] { return chat_list::parseChats(body); });
}

QFuture<std::optional<QList<chat_list::GroupSummary>>> decodeGroups(const QByteArray &body)
{
    return QtConcurrent::run([body] { return chat_list::parseGroups(body); });
}

QList<tk::MenuItem> favouriteItems(bool isFav)
{
    tk::MenuItem entry;
    entry.text =
        i18n::tr(isFav ? QStringLiteral("Remove from favourites") : QStringLiteral("Add to favourites"));
    entry.value = QStringLiteral("toggle");
    entry.iconName = isFav ? QStringLiteral("star") : QStringLiteral("star_filled");
    entry.objectName = QStringLiteral("favToggle");
    return {entry};
}

QList<tk::MenuItem> moreItems()
{
    const QList<std::pair<QString, QString>> entries{
        {QStringLiteral("New group"), QStringLiteral("new_group")},
        {QStringLiteral("New broadcast"), QStringLiteral("new_broadcast")},
        {QStringLiteral("Starred"), QStringLiteral("starred")},
        {QStringLiteral("Read all"), QStringLiteral("read_all")},
        {QStringLiteral("Settings"), QStringLiteral("settings")}};
    QList<tk::MenuItem> items;
    for (const auto &[english, value] : entries) {
        tk::MenuItem item;
        item.text = i18n::tr(english);
        item.value = value;
        item.objectName = QStringLiteral("menu:") + value;
        items.append(item);
    }
    return items;
}

} // namespace

ChatListPage::ChatListPage(QString me, QString name, QWidget *parent)
    : QWidget(parent), m_me(std::move(me)), m_name(std::move(name))
{
    setObjectName(QStringLiteral("chatListPage"));
    tk::setRole(this, "page");
    setAttribute(Qt::WA_StyledBackground);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_bar = new tk::AppBar(i18n::tr(QStringLiteral("Palvo")), this);
    m_bar->setBackVisible(false);
    // The brand title is larger than a screen title; the role's style sheet sets the
    // size, so only a style sheet of the label itself can raise it.
    m_bar->titleLabel()->setStyleSheet(QStringLiteral("font-size: 22px; font-weight: 600;"));
    // The photo is an app bar button like the others: the keyboard reaches it, shows its
    // ring round it and presses it.
    auto *profile = new QToolButton(m_bar);
    profile->setObjectName(QStringLiteral("profileButton"));
    tk::setRole(profile, "appBarButton");
    profile->setCursor(Qt::PointingHandCursor);
    profile->setFixedSize(40, 40);
    auto *inside = new QHBoxLayout(profile);
    inside->setContentsMargins(5, 5, 5, 5);
    m_avatar = new UserAvatar(std::nullopt, m_name.isEmpty() ? QStringLiteral("?") : m_name, 15, {}, profile);
    m_avatar->setObjectName(QStringLiteral("profilePhoto"));
    m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    inside->addWidget(m_avatar);
    onLanguageChange(profile, [profile] { tk::setTip(profile, i18n::tr(QStringLiteral("Profile"))); });
    connect(profile, &QToolButton::clicked, this, [this] { openProfile(); });
    m_bar->addWidget(profile);
    auto *more = m_bar->addAction(QStringLiteral("more_vert"), i18n::tr(QStringLiteral("More")),
                                  QStringLiteral("moreButton"));
    connect(more, &QToolButton::clicked, this, [this] { openMenu(); });
    onLanguageChange(more, [more] { tk::setTip(more, i18n::tr(QStringLiteral("More"))); });
    column->addWidget(m_bar);

    auto *strip = new home_tabs::TabStrip(this);
    strip->addTab(QStringLiteral("Chats"), QStringLiteral("tab:chats"));
    strip->addTab(QStringLiteral("Status"), QStringLiteral("tab:status"));
    strip->addTab(QStringLiteral("Calls"), QStringLiteral("tab:calls"));
    column->addWidget(strip);

    m_tabs = new QStackedWidget(this);
    m_tabs->setObjectName(QStringLiteral("tabPages"));
    m_view = new ChatsTab(m_tabs);
    m_tabs->addWidget(m_view);
    m_tabs->addWidget(home_routes::routes().statusTab(m_me, m_name));
    m_tabs->addWidget(home_routes::routes().callsTab(m_me, m_name));
    connect(strip, &home_tabs::TabStrip::currentChanged, m_tabs, &QStackedWidget::setCurrentIndex);
    column->addWidget(m_tabs, 1);

    m_fab = new QPushButton(this);
    m_fab->setObjectName(QStringLiteral("newChatButton"));
    tk::setRole(m_fab, "fab");
    m_fab->setFixedSize(56, 56);
    m_fab->setCursor(Qt::PointingHandCursor);
    onLanguageChange(m_fab, [this] { tk::setTip(m_fab, i18n::tr(QStringLiteral("New chat"))); });
    tk::bindIcon(m_fab, QStringLiteral("chat"), tk::currentTheme().onFab, 26);
    connect(m_fab, &QPushButton::clicked, this, [this] { newChat(); });
    m_fab->raise();

    connect(m_view, &ChatsTab::filterChosen, this, &ChatListPage::setFilter);
    connect(m_view, &ChatsTab::rowTapped, this, &ChatListPage::openRow);
    connect(m_view, &ChatsTab::rowLongPressed, this,
            [this](const ChatListItem &item, QPoint) { askFavourite(item); });
    connect(AppLang::instance(), &AppLang::languageChanged, this, [this] {
        refreshTitle();
        redraw();
    });
    // Without a connection the title says so and nobody shows as online: presence is
    // unknown until the socket is back (and the list reloads with it).
    connect(SocketService::instance(), &SocketService::connectionLostChanged, this, [this] {
        refreshTitle();
        redraw();
    });
    refreshTitle();
    connect(tk::ThemeNotifier::instance(), &tk::ThemeNotifier::changed, this, &ChatListPage::redraw);

    m_chatsLater = new QTimer(this);
    m_chatsLater->setSingleShot(true);
    m_chatsLater->setInterval(kBurstMs);
    connect(m_chatsLater, &QTimer::timeout, this, [this] { loadChats(); });
    m_groupsLater = new QTimer(this);
    m_groupsLater->setSingleShot(true);
    m_groupsLater->setInterval(kBurstMs);
    connect(m_groupsLater, &QTimer::timeout, this, [this] { loadGroups(); });

    // Opening order: the three loads start at once (none awaits another), then the stored
    // favourites, then the listeners on the socket that exists now.
    loadChats();
    loadGroups();
    loadMe();
    m_favourites = FavStore::load();
    redraw();
    bindSocket();
    connect(Outbox::instance(), &Outbox::changed, this, &ChatListPage::redraw);
    connect(Outbox::instance(), &Outbox::removed, this, &ChatListPage::redraw);
    // The stored message takes over the row: the list is brought up to date.
    connect(Outbox::instance(), &Outbox::confirmed, this, [this] {
        redraw();
        scheduleChats();
        scheduleGroups();
    });
}

namespace {
QJsonObject payloadOf(const QJsonArray &args)
{
    return args.isEmpty() ? QJsonObject() : args.first().toObject();
}
} // namespace

void ChatListPage::bindSocket()
{
    sio::Client *socket = SocketService::instance()->socket();
    if (!socket)
        return;
    // Bound to this page: the client drops them when the page goes. What an event says
    // about a row the list shows goes into it; only what the list cannot know (a new chat,
    // a changed name, a group's members) is fetched, once for a burst.
    for (const char *event : {socket_events::kNewMessage, socket_events::kMessageSent})
        socket->on(QLatin1String(event), this, [this](const QJsonArray &args) { onMessage(payloadOf(args)); });
    socket->on(QLatin1String(socket_events::kPresence), this,
               [this](const QJsonArray &args) { onPresence(payloadOf(args)); });
    socket->on(QLatin1String(socket_events::kProfileUpdated), this, [this](const QJsonArray &args) {
        const QString phone = json_body::idText(payloadOf(args).value(QLatin1String("phone")));
        if (phone.isEmpty())
            scheduleChats();
        else
            loadPerson(phone);
    });
    socket->on(QLatin1String(socket_events::kNewGroupMessage), this,
               [this](const QJsonArray &args) { onGroupMessage(payloadOf(args)); });
    // A delete for everyone may take the line a row shows.
    socket->on(QLatin1String(socket_events::kMessageDeleted), this, [this](const QJsonArray &) { scheduleChats(); });
    for (const char *event : {"group_created", "group_updated", "group_removed", "group_message_deleted"})
        socket->on(QString::fromLatin1(event), this, [this](const QJsonArray &) { scheduleGroups(); });
    // Events sent while the connection was down are lost, and loads that failed then are
    // not retried: each (re)connection brings both lists up to date.
    connect(socket, &sio::Client::connectedChanged, this, [this](bool connected) {
        if (!connected)
            return;
        loadChats();
        loadGroups();
    });
}

void ChatListPage::onMessage(const QJsonObject &message)
{
    if (chat_list::applyMessage(m_chats, message, m_me))
        scheduleRedraw();
    else
        scheduleChats();
    if (m_chatsLoading)
        m_chatsStale = true;
}

void ChatListPage::onGroupMessage(const QJsonObject &message)
{
    if (chat_list::applyGroupMessage(m_groups, message, m_me))
        scheduleRedraw();
    else
        scheduleGroups();
    if (m_groupsLoading)
        m_groupsStale = true;
}

void ChatListPage::onPresence(const QJsonObject &payload)
{
    // A person without a chat here has no row to show it.
    if (chat_list::applyPresence(m_chats, payload))
        scheduleRedraw();
    if (m_chatsLoading)
        m_chatsStale = true;
}

QCoro::Task<> ChatListPage::loadPerson(QString phone)
{
    auto self = tk::guard(this);
    const api::Result reply = co_await api::get(QStringLiteral("/user/") + phone);
    if (!self || !reply || reply->status != 200)
        co_return;
    if (chat_list::applyProfile(m_chats, phone, QJsonDocument::fromJson(reply->body).object()))
        scheduleRedraw();
    if (m_chatsLoading)
        m_chatsStale = true;
}

void ChatListPage::scheduleRedraw()
{
    if (m_redrawPending)
        return;
    m_redrawPending = true;
    QTimer::singleShot(0, this, [this] {
        m_redrawPending = false;
        redraw();
    });
}

void ChatListPage::scheduleChats()
{
    if (!m_chatsLater->isActive())
        m_chatsLater->start();
}

void ChatListPage::scheduleGroups()
{
    if (!m_groupsLater->isActive())
        m_groupsLater->start();
}

QList<ChatListItem> ChatListPage::allItems() const
{
    // My messages the server has not confirmed stand for a row's last message until it has.
    QList<chat_list::Unconfirmed> unconfirmed;
    for (const OutboxEntry &e : Outbox::instance()->entries())
        if (e.from == m_me)
            unconfirmed.append({e.to, e.group, e.text, e.time, e.state == OutboxEntry::State::Failed});
    QList<ChatListItem> items = chat_list::withUnconfirmed(chat_list::allItems(m_chats, m_groups), unconfirmed);
    if (SocketService::instance()->connectionLost()) {
        for (ChatListItem &item : items)
            item.online = false;
    }
    return items;
}

void ChatListPage::refreshTitle()
{
    m_bar->setTitle(i18n::tr(SocketService::instance()->connectionLost() ? QStringLiteral("Connecting…")
                                                                         : QStringLiteral("Palvo")));
}

void ChatListPage::redraw()
{
    m_view->setRows(allItems(), QSet<QString>(m_favourites.begin(), m_favourites.end()), m_filter);
}

void ChatListPage::setFilter(Filter filter)
{
    m_filter = filter;
    redraw();
}

void ChatListPage::toggleFav(const QString &key)
{
    if (m_favourites.contains(key))
        m_favourites.removeAll(key);
    else
        m_favourites.append(key);
    redraw();
    if (!FavStore::save(m_favourites))
        qCWarning(lcHome) << "could not store the favourites";
}

QCoro::Task<> ChatListPage::loadChats()
{
    auto self = tk::guard(this);
    const auto ticket = ++m_chatsTicket;
    m_chatsLater->stop();
    m_chatsLoading = true;
    m_chatsStale = false;
    const api::Result reply = co_await api::get(QStringLiteral("/chats/") + m_me);
    if (!self || ticket != m_chatsTicket)
        co_return;
    m_chatsLoading = false;
    if (!reply || reply->status != 200)
        co_return; // fails silently: the list keeps what it shows
    // Thousands of chats take longer than a frame to decode: off the UI thread.
    m_chatsLoading = true;
    const auto list = co_await decodeChats(reply->body);
    if (!self || ticket != m_chatsTicket)
        co_return;
    m_chatsLoading = false;
    if (list) {
        m_chats = *list;
        redraw();
        // The reply and its decoding held several times what the rows keep.
        memory_release::soon();
    }
    // An event applied while this answer was on its way may be missing from it.
    if (m_chatsStale)
        scheduleChats();
}

QCoro::Task<> ChatListPage::loadGroups()
{
    auto self = tk::guard(this);
    const auto ticket = ++m_groupsTicket;
    m_groupsLater->stop();
    m_groupsLoading = true;
    m_groupsStale = false;
    const api::Result reply = co_await api::get(QStringLiteral("/groups/") + m_me);
    if (!self || ticket != m_groupsTicket)
        co_return;
    m_groupsLoading = false;
    if (!reply || reply->status != 200)
        co_return;
    m_groupsLoading = true;
    const auto list = co_await decodeGroups(reply->body);
    if (!self || ticket != m_groupsTicket)
        co_return;
    m_groupsLoading = false;
    if (list) {
        m_groups = *list;
        redraw();
    }
    if (m_groupsStale)
        scheduleGroups();
}

QCoro::Task<> ChatListPage::loadMe()
{
    auto self = tk::guard(this);
    const auto ticket = ++m_meTicket;
    const api::Result reply = co_await api::get(QStringLiteral("/user/") + m_me);
    if (!self || ticket != m_meTicket || !reply || reply->status != 200)
        co_return;
    const auto photo = QJsonDocument::fromJson(reply->body).object().value(QLatin1String("photo"));
    m_myPhoto =
        photo.isString() && !photo.toString().isEmpty() ? std::optional(photo.toString()) : std::nullopt;
    m_avatar->setPhoto(m_myPhoto);
}

void ChatListPage::openRow(const ChatListItem &item)
{
    if (item.kind == chat_list::ItemKind::Group)
        openGroup(item.id, item.name);
    else
        openChat(item.id, item.name);
}

QCoro::Task<> ChatListPage::openChat(QString phone, QString name)
{
    auto self = tk::guard(this);
    const auto route = home_routes::routes().openChat; // ours while it runs
    const tk::Result closed = co_await route(this, m_me, phone, name);
    if (!self)
        co_return;
    // The chat was read while open, and its messages came as events; it closes with true
    // when it changed what no event tells (a clear, a delete, a block).
    if ((closed && closed->toBool()) || !chat_list::markChatRead(m_chats, phone))
        loadChats();
    else
        scheduleRedraw();
}

QCoro::Task<> ChatListPage::openGroup(QString groupId, QString name)
{
    auto self = tk::guard(this);
    const auto route = home_routes::routes().openGroup;
    const tk::Result closed = co_await route(this, m_me, groupId, name);
    if (!self)
        co_return;
    if ((closed && closed->toBool()) || !chat_list::markGroupRead(m_groups, groupId))
        loadGroups();
    else
        scheduleRedraw();
}

QCoro::Task<> ChatListPage::newChat()
{
    auto self = tk::guard(this);
    const auto route = home_routes::routes().newChat;
    const tk::Result chosen = co_await route(this, m_me);
    if (!self || !tk::Navigator::isOpen(this) || !chosen)
        co_return;
    if (chosen->typeId() == QMetaType::QString && chosen->toString() == QLatin1String("group")) {
        co_await createGroup();
    } else if (chosen->typeId() == QMetaType::QVariantMap) {
        const QVariantMap person = chosen->toMap();
        co_await openChat(person.value(QStringLiteral("phone")).toString(),
                          person.value(QStringLiteral("name")).toString());
    }
}

QCoro::Task<> ChatListPage::openProfile()
{
    auto self = tk::guard(this);
    const auto route = home_routes::routes().openProfile;
    const tk::Result changed = co_await route(this, m_me);
    if (!self)
        co_return;
    loadMe();
    if (changed && changed->toBool()) {
        loadChats();
        loadGroups();
    }
}

QCoro::Task<> ChatListPage::openSettings()
{
    auto self = tk::guard(this);
    const auto route = home_routes::routes().openSettings;
    const tk::Result closed = co_await route(this, m_me);
    if (!self || !closed || closed->toString() != QLatin1String("logout"))
        co_return;
    co_await logout();
}

QCoro::Task<> ChatListPage::askFavourite(ChatListItem item)
{
    auto self = tk::guard(this);
    const bool isFav = m_favourites.contains(item.key);
    const tk::Result chosen = co_await tk::showActionSheet(this, QString(), favouriteItems(isFav));
    if (!self || !chosen || chosen->toString() != QLatin1String("toggle"))
        co_return;
    toggleFav(item.key);
}

QCoro::Task<> ChatListPage::openMenu()
{
    auto self = tk::guard(this);
    auto *more = m_bar->findChild<QToolButton *>(QStringLiteral("moreButton"));
    const QPoint at = more ? more->mapToGlobal(QPoint(isRightToLeft() ? 0 : more->width(), more->height()))
                           : mapToGlobal(QPoint(width(), 0));
    const tk::Result chosen = co_await tk::showMenu(this, at, moreItems(), i18n::tr(QStringLiteral("More")));
    if (!self || !chosen)
        co_return;
    co_await onMenu(chosen->toString());
}

QCoro::Task<> ChatListPage::onMenu(QString choice)
{
    // Nothing of the page is touched after the awaited screens close.
    auto *nav = tk::Navigator::of(this);
    if (choice == QLatin1String("new_group")) {
        co_await createGroup();
    } else if (choice == QLatin1String("new_broadcast")) {
        if (nav)
            co_await nav->push(new BroadcastPage(m_me));
    } else if (choice == QLatin1String("starred")) {
        if (nav)
            co_await nav->push(new StarredPage(m_me));
    } else if (choice == QLatin1String("read_all")) {
        co_await readAll();
    } else if (choice == QLatin1String("settings")) {
        co_await openSettings();
    }
}

QCoro::Task<> ChatListPage::createGroup()
{
    auto self = tk::guard(this);
    const auto input = co_await askNewGroup(this, m_me);
    if (!self || !input)
        co_return;
    const QString name = input->name.trimmed();
    if (name.isEmpty() || input->members.isEmpty()) {
        message(QStringLiteral("Enter a name and member numbers"));
        co_return;
    }
    const api::Result reply =
        co_await api::postJson(QStringLiteral("/groups"), groupBody(name, m_me, input->members));
    if (!self)
        co_return;
    if (!reply) {
        message(QStringLiteral("Could not connect to the server"));
    } else if (reply->status == 200) {
        loadGroups();
        message(QStringLiteral("Group created"));
    } else {
        message(ErrorReply::textOr(reply->body, QStringLiteral("Could not create the group")));
    }
}

QCoro::Task<> ChatListPage::readAll()
{
    auto self = tk::guard(this);
    // Copies: reloads during the loop replace the lists. The reports go on even if the page
    // closes meanwhile (they need nothing of it); only the reloads need the page.
    const QString me = m_me;
    const auto chats = m_chats;
    const auto groups = m_groups;
    for (const auto &chat : chats) {
        if (chat.unread > 0)
            co_await api::postJson(QStringLiteral("/read"), readBody(me, chat.phone));
    }
    for (const auto &g : groups) {
        if (g.unread > 0)
            co_await api::postJson(QStringLiteral("/group_read"), groupReadBody(g.id));
    }
    if (!self)
        co_return;
    loadChats();
    loadGroups();
}

QCoro::Task<> ChatListPage::logout()
{
    auto self = tk::guard(this);
    co_await Session::logout();
    if (SocketService::instance()->socket())
        SocketService::instance()->disconnect();
    if (!self)
        co_return;
    auto *nav = tk::Navigator::of(this);
    if (!nav)
        co_return;
    nav->replaceAll(new LoginPage);
}

void ChatListPage::message(const QString &english)
{
    // Only while the screen is shown (not under another route).
    if (isVisible())
        tk::showBottomMessage(this, i18n::tr(english), 4000);
}

void ChatListPage::placeFab()
{
    // At the trailing edge of the list column, which is centred once the page is wider.
    const int margin = 20;
    const int column = std::min(width(), styles::kListMaxWidth);
    const int start = (width() - column) / 2;
    const int x = isRightToLeft() ? start + margin : start + column - m_fab->width() - margin;
    m_fab->move(x, height() - m_fab->height() - margin);
    m_fab->raise();
}

void ChatListPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeFab();
}

void ChatListPage::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange)
        placeFab();
}
