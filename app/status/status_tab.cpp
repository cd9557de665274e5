/*
 * Builds the home screen's Status tab: an own row that leads to the user's own posts or to adding
 * one, and a list of other people's entries painted by StatusRowDelegate. load() fetches the
 * status feed and then the user's profile; apply() keeps the own items, the filtered entries of
 * others and the own photo, reloads the model, and finishLoad redraws the own row. Loads start
 * from the constructor, a 15-second timer, the refresh button and key, a socket notice, a
 * reconnection, and the return from any screen the tab opens. m_mine, m_others and m_ownPhoto hold
 * the last applied answer and are read by the own row and the openers.
 */
#include "status/status_tab.h"

#include "core/api.h"
#include "core/i18n.h"
#include "core/json_body.h"
#include "core/socket_service.h"
#include "core/status_records.h"
#include "status/status_add.h"
#include "status/status_logic.h"
#include "status/status_routes.h"
#include "widgets/record_list_view.h"
#include "widgets/record_model.h"
#include "widgets/status_ring.h"
#include "widgets/text.h"
#include "widgets/user_avatar.h"
#include "toolkit/accessibility.h"
#include "toolkit/helpers.h"
#include "toolkit/icons.h"
#include "toolkit/navigator.h"
#include "toolkit/theme.h"

#include <socketio/client.h>

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

constexpr int kRefreshMs = 15000;
constexpr int kAvatarRadius = 26;
constexpr int kRingGap = 3;
constexpr int kSide = 16;
constexpr int kMaxColumn = 760;

// Only a non-empty string is a photo; anything else, an empty string included, means no photo.
std::optional<QString> photoOf(const QJsonValue &value)
{
    return value.isString() && !value.toString().isEmpty() ? std::optional(value.toString()) : std::nullopt;
}

// The age of the entry's last item; empty when the entry has no items or that item's time gives no
// label.
QString lastAgo(const QJsonObject &entry)
{
    const QList<QJsonObject> items = status_records::itemsOf(entry);
    return items.isEmpty() ? QString() : status_logic::ago(items.last().value(QStringLiteral("time")));
}

} // namespace

// Falls back to the phone as text when the name is missing, not a string, or empty.
QString StatusTab::titleOf(const QJsonObject &entry)
{
    const QJsonValue name = entry.value(QStringLiteral("name"));
    if (name.isString() && !name.toString().isEmpty())
        return name.toString();
    return json_body::idText(entry.value(QStringLiteral("phone")));
}

QSize StatusRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return {option.rect.width(), kRowHeight};
}

void StatusRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QJsonObject entry = recordOf(index);
    const QRect row = option.rect;
    paintState(painter, option, row);
    const int side = 2 * kAvatarRadius;
    const int ringRoom = StatusRing::kWidth + kRingGap;
    // The avatar is set in by the side margin plus one ring width and gap, so the ring drawn
    // around it stays inside the row.
    const QRect avatar = fromStart(row, option.direction, kSide + ringRoom, (row.height() - side) / 2, side, side);
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QJsonValue name = entry.value(QStringLiteral("name"));
    UserAvatar::paint(painter, avatar, photoOf(entry.value(QStringLiteral("photo"))),
                      name.isString() ? name.toString() : QString(), {}, dpr);
    // status_records::hasUnseen over the entry's items decides the ring's state.
    StatusRing::paint(painter, avatar, status_records::hasUnseen(status_records::itemsOf(entry)), kRingGap);

    // The text starts past the margin, the ring room on both sides of the avatar, the avatar
    // itself and a 14-pixel gap.
    const int textStart = kSide + 2 * ringRoom + side + 14;
    // Clamped at zero so a very narrow row gives no negative width.
    const int textWidth = qMax(0, row.width() - textStart - kSide);
    drawTitleOverSubtitle(painter, option, row, textStart, textWidth, 16, i18n::tr(StatusTab::titleOf(entry)),
                          i18n::tr(lastAgo(entry)));
}

StatusTab::StatusTab(QString me, QString name, QWidget *parent)
    : QWidget(parent), m_me(std::move(me)), m_name(std::move(name))
{
    setObjectName(QStringLiteral("statusTab"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 8, 0, 0);
    col->setSpacing(0);

    // The own row: a button, so the keyboard reaches it; the badge is a button of its own.
    m_ownRow = new QPushButton(this);
    m_ownRow->setObjectName(QStringLiteral("myStatusRow"));
    m_ownRow->setFlat(true);
    m_ownRow->setCursor(Qt::PointingHandCursor);
    m_ownRow->setMinimumHeight(StatusRowDelegate::kRowHeight);
    m_ownRow->setStyleSheet(QStringLiteral("QPushButton { text-align: left; border: none; border-radius: 10px; }"
                                           "QPushButton:hover { background: rgba(127,127,127,30); }"));
    auto *own = new QHBoxLayout(m_ownRow);
    own->setContentsMargins(kSide, 6, kSide, 6);
    own->setSpacing(14);
    m_ownAvatar = new UserAvatar(std::nullopt, m_name, kAvatarRadius, {}, m_ownRow);
    m_ownRing = new StatusRing(m_ownAvatar, false, true, kRingGap, m_ownRow);
    m_ownRing->setObjectName(QStringLiteral("myStatusRing"));
    // Cleared explicitly because the badge is a child of the ring, and a mouse-transparent ring
    // would make the badge unclickable as well.
    m_ownRing->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    m_badge = status_add::button(QStringLiteral("addStatusBadge"), 22, 14, QStringLiteral("2px solid white"), 2,
                                 m_ownRing);
    connect(m_badge, &QToolButton::clicked, this, [this] { addStatus(); });
    // The tab watches the ring's resizes to keep the badge on the avatar's corner (see
    // eventFilter).
    m_ownRing->installEventFilter(this);
    own->addWidget(m_ownRing);
    auto *ownTexts = new QVBoxLayout;
    ownTexts->setSpacing(2);
    auto *ownTitle = new Text(QStringLiteral("My status"), m_ownRow);
    ownTitle->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 600;"));
    m_ownSubtitle = new Text(QStringLiteral("Tap to add status update"), m_ownRow);
    m_ownSubtitle->setObjectName(QStringLiteral("myStatusSubtitle"));
    tk::setRole(m_ownSubtitle, "caption");
    m_ownSubtitle->setMaxLines(1);
    // These children let clicks through to m_ownRow, so a press anywhere on the row except the
    // badge opens the own status.
    for (QWidget *w : {static_cast<QWidget *>(ownTitle), static_cast<QWidget *>(m_ownSubtitle), static_cast<QWidget *>(m_ownAvatar)})
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
    ownTexts->addWidget(ownTitle);
    ownTexts->addWidget(m_ownSubtitle);
    own->addLayout(ownTexts, 1);
    connect(m_ownRow, &QPushButton::clicked, this, [this] { openMine(); });
    col->addWidget(m_ownRow);

    auto *heading = new QHBoxLayout;
    heading->setContentsMargins(kSide, 10, 8, 4);
    auto *recent = new Text(QStringLiteral("Recent updates"), this);
    recent->setObjectName(QStringLiteral("recentUpdates"));
    tk::setRole(recent, "caption");
    recent->setStyleSheet(QStringLiteral("font-weight: 600;"));
    heading->addWidget(recent, 1);
    auto *refresh = new QToolButton(this);
    refresh->setObjectName(QStringLiteral("refreshStatus"));
    tk::setRole(refresh, "iconButton");
    tk::bindIcon(refresh, QStringLiteral("refresh"));
    onLanguageChange(refresh, [refresh] { tk::setTip(refresh, i18n::tr(QStringLiteral("Refresh"))); });
    connect(refresh, &QToolButton::clicked, this, [this] { load(); });
    heading->addWidget(refresh);
    col->addLayout(heading);

    m_empty = new Text(QStringLiteral("No status updates from your chats yet"), this);
    m_empty->setObjectName(QStringLiteral("noStatusUpdates"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    tk::setRole(m_empty, "caption");
    m_empty->setContentsMargins(kSide, 24, kSide, 24);
    m_empty->hide();
    col->addWidget(m_empty);

    m_model = new RecordModel(QStringLiteral("phone"), this);
    // The row text joins the translated title and age with a comma, leaving out the comma when
    // there is no age.
    m_model->setTextOf([](const QJsonObject &entry) {
        const QString when = lastAgo(entry);
        return i18n::tr(titleOf(entry)) + (when.isEmpty() ? QString() : QStringLiteral(", ") + i18n::tr(when));
    });
    m_list = new RecordListView(this);
    m_list->setObjectName(QStringLiteral("statusList"));
    m_list->setItemDelegate(new StatusRowDelegate(m_list));
    m_list->setRecords(m_model);
    onLanguageChange(m_list, [this] { m_list->setAccessibleName(i18n::tr(QStringLiteral("Recent updates"))); });
    connect(m_list, &RecordListView::rowActivated, this, [this](const QModelIndex &index) { openOther(index.row()); });
    // The delegate paints avatars itself, so the list is repainted whenever the cache reports a
    // newly loaded avatar.
    connect(AvatarCache::instance(), &AvatarCache::loaded, m_list->viewport(), qOverload<>(&QWidget::update));
    col->addWidget(m_list, 1);

    // The refresh key works while focus is anywhere inside the tab.
    auto *f5 = new QShortcut(QKeySequence::Refresh, this, [this] { load(); });
    f5->setContext(Qt::WidgetWithChildrenShortcut);

    // The listener goes with the tab; a socket that replaces this one later does not carry
    // it (the timer and the refresh keep the tab current).
    if (sio::Client *socket = SocketService::instance()->socket())
        socket->on(QStringLiteral("status_updated"), this, [this](const QJsonArray &) { load(); });
    // Notices sent while the socket was away never come: each reconnection reloads.
    connect(SocketService::instance(), &SocketService::connected, this, [this](bool again) {
        if (again)
            load();
    });
    m_refreshTimer.setInterval(kRefreshMs);
    connect(&m_refreshTimer, &QTimer::timeout, this, [this] { load(); });
    m_refreshTimer.start();
    // The first load; until it finishes, m_loaded is false and the empty notice stays hidden.
    load();
}

bool StatusTab::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_ownRing && event->type() == QEvent::Resize) {
        // The badge sits over the avatar's lower end corner.
        const QRect a = m_ownAvatar->geometry();
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // Example: with an avatar spanning x 0 to 51 and a badge 22 pixels wide, left-to-right
        // gives x = 51 - 22 + 5 = 34, so the badge overhangs the avatar by 5 pixels; right-to-left
        // it starts 4 pixels left of the avatar.
        const int x = rtl ? a.left() - 4 : a.right() - m_badge->width() + 5;
        m_badge->move(x, a.bottom() - m_badge->height() + 5);
        m_badge->raise();
    }
    return QWidget::eventFilter(watched, event);
}

void StatusTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // On a wide window the rows stand in a centred column.
    const int side = qMax(0, (width() - kMaxColumn) / 2);
    layout()->setContentsMargins(side, 8, side, 0);
}

QCoro::Task<> StatusTab::load()
{
    // The guard is checked after each co_await, so a tab destroyed during a request touches none
    // of its members.
    auto self = tk::guard(this);
    const api::Result feed = co_await api::get(QStringLiteral("/status/feed"));
    if (!self)
        co_return;
    // A failed request, a status other than 200 or a body that is no object ends the load with the
    // previous data kept; finishLoad still marks the tab loaded and redraws the own row.
    const std::optional<QJsonObject> body = feed && feed->status == 200 ? json_body::objectOf(feed->body) : std::nullopt;
    if (!body) {
        finishLoad();
        co_return;
    }
    // The own id is percent-encoded so characters such as "/" or "+" in it cannot change the
    // request path.
    const api::Result user =
        co_await api::get(QStringLiteral("/user/") + QString::fromLatin1(QUrl::toPercentEncoding(m_me)));
    if (!self)
        co_return;
    if (!user) {
        // No answer at all: the feed just read goes too.
        finishLoad();
        co_return;
    }
    // A status other than 200 or an unreadable profile still applies the feed, only without an own
    // photo.
    std::optional<QString> photo;
    if (user->status == 200) {
        if (const auto profile = json_body::objectOf(user->body))
            photo = photoOf(profile->value(QStringLiteral("photo")));
    }
    apply(*body, photo);
}

void StatusTab::apply(const QJsonObject &feed, const std::optional<QString> &photo)
{
    // The "mine" array is wrapped as an entry's "items", so itemsOf reads it the same way as other
    // people's items.
    m_mine = status_records::itemsOf(QJsonObject{{QStringLiteral("items"), feed.value(QStringLiteral("mine"))}});
    m_others.clear();
    for (const QJsonValue &v : feed.value(QStringLiteral("others")).toArray()) {
        const QJsonObject entry = v.toObject();
        // An entry without posts has nothing to play and no time: it is left out.
        if (!status_records::itemsOf(entry).isEmpty() && !json_body::idText(entry.value(QStringLiteral("phone"))).isEmpty())
            m_others.append(entry);
    }
    m_ownPhoto = photo;
    m_model->reload(m_others);
    m_list->viewport()->update();
    finishLoad();
}

void StatusTab::finishLoad()
{
    // Set before redrawOwn so the empty notice can show from the first finished load on, even a
    // failed one.
    m_loaded = true;
    redrawOwn();
    emit loadFinished();
}

void StatusTab::redrawOwn()
{
    m_ownAvatar->setPhoto(m_ownPhoto);
    m_ownRing->setState(!m_mine.isEmpty(), true);
    // The subtitle is the age of the last own item; it is recomputed only when a load finishes.
    const QString when = m_mine.isEmpty() ? QString() : status_logic::ago(m_mine.last().value(QStringLiteral("time")));
    m_ownSubtitle->setData(m_mine.isEmpty() ? QStringLiteral("Tap to add status update") : when);
    m_ownRow->setAccessibleName(i18n::tr(QStringLiteral("My status")) + QStringLiteral(", ") +
                                i18n::tr(m_ownSubtitle->data()));
    m_empty->setVisible(m_loaded && m_others.isEmpty());
}

QCoro::Task<> StatusTab::openOther(int row)
{
    auto self = tk::guard(this);
    // Rejects rows outside the model, including a negative row.
    if (row < 0 || row >= m_model->count())
        co_return;
    const QJsonObject entry = m_model->record(row);
    const QList<QJsonObject> items = status_records::itemsOf(entry);
    if (items.isEmpty() || !tk::Navigator::of(this))
        co_return;
    // false marks the items as someone else's, so the viewer starts at the first unseen one; true
    // lets its header open the contact through status_routes::routes().
    co_await status_routes::openViewer(this, items, titleOf(entry), photoOf(entry.value(QStringLiteral("photo"))), false,
                                       json_body::idText(entry.value(QStringLiteral("phone"))), true);
    // Reloads once the viewer closes, so the list shows whatever changed while it was open.
    if (self)
        load();
}

QCoro::Task<> StatusTab::openMine()
{
    auto self = tk::guard(this);
    // Without own posts the row goes straight to creating one instead of opening the own list.
    if (m_mine.isEmpty()) {
        co_await addStatus();
        co_return;
    }
    if (!tk::Navigator::of(this))
        co_return;
    co_await status_routes::openMyStatus(this, m_name, m_ownPhoto);
    if (self)
        load();
}

QCoro::Task<> StatusTab::addStatus()
{
    // The callback given to status_add::create reloads the tab; when it runs is up to status_add.
    return status_add::create(this, [this] { load(); });
}
