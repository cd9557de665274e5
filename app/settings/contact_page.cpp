/*
 * Builds another person's profile screen and keeps it in step with the server and the socket. The
 * fields m_name, m_photo, m_statuses and m_online hold the latest known state, and redraw() pushes
 * all of them into the avatar, ring, name and presence widgets at once, so every update path first
 * sets fields and then calls redraw(). load() fills them in three awaited steps: profile, status
 * posts, presence. It runs again after a reconnect, on a profile_updated event for this phone and
 * after the status viewer closes, while presence events set m_online directly. A tap on the
 * avatar, the ring's accessible press and Return, Enter or Space on the ring all lead to
 * tapAvatar().
 */
#include "settings/contact_page.h"

#include "core/api.h"
#include "core/i18n.h"
#include "core/json_body.h"
#include "core/phone_contacts.h"
#include "core/socket_service.h"
#include "core/status_records.h"
#include "widgets/status_ring.h"
#include "settings/settings_logic.h"
#include "settings/settings_rows.h"
#include "settings/settings_seams.h"
#include "settings/sound_settings_page.h"
#include "widgets/page_frame.h"
#include "widgets/text.h"
#include "widgets/user_avatar.h"
#include "toolkit/accessibility.h"
#include "toolkit/helpers.h"
#include "toolkit/icons.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"
#include "toolkit/theme.h"

#include <socketio/client.h>

#include <QClipboard>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScopeGuard>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using settings_rows::Row;

namespace {

constexpr int kAvatarRadius = 72;

// Wraps a single row in a frame with the "card" role and a 2-pixel margin.
QFrame *card(Row *row, QWidget *parent)
{
    auto *frame = new QFrame(parent);
    tk::setRole(frame, "card");
    auto *box = new QVBoxLayout(frame);
    box->setContentsMargins(2, 2, 2, 2);
    box->addWidget(row);
    return frame;
}

// The dot is green only when online. Offline and a lost connection both give grey, because
// redraw() passes m_online && !lost.
QString dotStyle(bool online)
{
    return QStringLiteral("background: %1; border-radius: 5px;")
        .arg(online ? QStringLiteral("#19A35B") : QStringLiteral("#9AA5AB"));
}

// Packs the state handed to the status viewer. mine is false because these posts are another
// person's.
settings_seams::StatusViewerArgs viewerArgs(const QList<QJsonObject> &items, const QString &name,
                                            const std::optional<QString> &photo, const QString &phone)
{
    settings_seams::StatusViewerArgs args;
    args.items = items;
    args.name = name;
    args.photo = photo;
    args.mine = false;
    args.phone = phone;
    args.openContact = false; // its header must not open this screen again
    return args;
}

} // namespace

// m_name starts as the given name, so the screen has a name before the profile arrives, and load()
// falls back to it when the server's name is missing or empty.
ContactPage::ContactPage(QString phone, QString name, QWidget *parent)
    : QWidget(parent), m_phone(std::move(phone)), m_givenName(std::move(name)), m_name(m_givenName)
{
    setObjectName(QStringLiteral("contactPage"));
    const PageFrame frame = buildPageFrame(this, QStringLiteral("Profile"));
    const auto body = buildCentredColumn(frame.scroll, 480);
    body.outer->layout()->setContentsMargins(24, 24, 24, 24);
    QWidget *column = body.column;
    QVBoxLayout *col = body.layout;
    col->setSpacing(10);

    m_avatar = new UserAvatar(std::nullopt, m_name, kAvatarRadius, {}, column);
    m_avatar->setObjectName(QStringLiteral("contactAvatar"));
    // Created with both flags false; redraw() sets its real state from m_statuses.
    m_ring = new StatusRing(m_avatar, false, false, 5, column);
    m_ring->setObjectName(QStringLiteral("contactRing"));
    m_ring->setCursor(Qt::PointingHandCursor);
    m_ring->setFocusPolicy(Qt::StrongFocus);
    tk::setAccessibleRole(m_ring, QAccessible::Button); // it opens the posts or the photo
    tk::setAccessiblePress(m_ring, [this] { tapAvatar(); });
    // The ring takes keyboard focus, and eventFilter() turns Return, Enter and Space on it into
    // tapAvatar().
    m_ring->installEventFilter(this);
    onLanguageChange(m_ring, [this] { m_ring->setAccessibleName(i18n::tr(QStringLiteral("Profile photo"))); });
    tk::onTap(m_avatar, [this] { tapAvatar(); });
    col->addWidget(m_ring, 0, Qt::AlignHCenter);

    m_nameText = new Text(m_name, column);
    m_nameText->setObjectName(QStringLiteral("contactName"));
    m_nameText->setAlignment(Qt::AlignCenter);
    m_nameText->setWordWrap(true);
    m_nameText->setStyleSheet(QStringLiteral("font-size: 24px; font-weight: 700;"));
    col->addWidget(m_nameText);

    auto *presence = new QWidget(column);
    auto *line = new QHBoxLayout(presence);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    m_dot = new QLabel(presence);
    m_dot->setObjectName(QStringLiteral("presenceDot"));
    m_dot->setFixedSize(10, 10);
    line->addWidget(m_dot);
    m_presence = new Text(QString(), presence);
    m_presence->setObjectName(QStringLiteral("presenceText"));
    tk::setRole(m_presence, "caption");
    line->addWidget(m_presence);
    col->addWidget(presence, 0, Qt::AlignHCenter);
    col->addSpacing(12);

    auto *number = new Row(QStringLiteral("call"), PhoneContacts::shown(m_phone), QStringLiteral("Phone number"),
                           Row::Trailing::None, column);
    number->setObjectName(QStringLiteral("contactNumber"));
    number->setFocusPolicy(Qt::NoFocus);
    auto *copy = new QToolButton(number);
    copy->setObjectName(QStringLiteral("copyNumber"));
    tk::setRole(copy, "iconButton");
    copy->setCursor(Qt::PointingHandCursor);
    tk::bindIcon(copy, QStringLiteral("copy"));
    onLanguageChange(copy, [copy] {
        copy->setToolTip(i18n::tr(QStringLiteral("Copy")));
        copy->setAccessibleName(i18n::tr(QStringLiteral("Copy")));
    });
    connect(copy, &QToolButton::clicked, this, &ContactPage::copyNumber);
    number->setTrailingWidget(copy);
    col->addWidget(card(number, column));

    auto *save = new Row(QStringLiteral("person"), QStringLiteral("Save to phone contacts"), QString(),
                         Row::Trailing::None, column);
    save->setObjectName(QStringLiteral("saveToPhone"));
    connect(save, &QAbstractButton::clicked, this, &ContactPage::saveToPhone);
    col->addWidget(card(save, column));

    auto *sounds = new Row(QStringLiteral("notifications"), QStringLiteral("Notifications & sounds"),
                           QStringLiteral("Mute, message tone, ringtone"), Row::Trailing::Chevron, column);
    sounds->setObjectName(QStringLiteral("contactSounds"));
    connect(sounds, &QAbstractButton::clicked, this, &ContactPage::openSounds);
    col->addWidget(card(sounds, column));
    col->addStretch(1);

    // redraw() runs before load() so the given name and the current presence line show at once.
    redraw();
    load();
    // Bound to this page: the socket drops them when the page goes. A socket that
    // replaces this one later does not carry them.
    // Without a connection presence is unknown; once it is back the page asks again.
    connect(SocketService::instance(), &SocketService::connectionLostChanged, this, [this] { redraw(); });
    // Only a connect reported with the flag set reloads the profile, posts and presence.
    connect(SocketService::instance(), &SocketService::connected, this, [this](bool again) {
        if (again)
            load();
    });
    // Handlers are registered only when a socket exists at this moment. Without one, this page
    // does not follow presence or profile events.
    if (sio::Client *socket = SocketService::instance()->socket()) {
        socket->on(QStringLiteral("presence"), this,
                   [this](const QJsonArray &args) { onPresence(args.at(0).toObject()); });
        socket->on(QStringLiteral("profile_updated"), this,
                   [this](const QJsonArray &args) { onProfile(args.at(0).toObject()); });
    }
}

void ContactPage::redraw()
{
    m_avatar->setPhoto(m_photo);
    m_avatar->setName(m_name);
    m_nameText->setData(m_name);
    // The ring shows posts whenever the list is non-empty; the unseen flag comes from
    // status_records::hasUnseen.
    m_ring->setState(!m_statuses.isEmpty(), status_records::hasUnseen(m_statuses));
    const bool lost = SocketService::instance()->connectionLost();
    m_dot->setStyleSheet(dotStyle(m_online && !lost));
    // "Connecting…" replaces online or offline while the connection is lost, whatever m_online
    // holds.
    m_presence->setData(lost ? QStringLiteral("Connecting…") : m_online ? QStringLiteral("online") : QStringLiteral("offline"));
}

QCoro::Task<> ContactPage::load()
{
    auto self = tk::guard(this);
    // Counted on every way out of the load.
    const auto finished = qScopeGuard([self] {
        if (self)
            ++self->m_loadsFinished;
    });
    // The same path segment serves both the /user/ and the /online/ request.
    const QString phone = settings_logic::segment(m_phone);
    const api::Result profile = co_await api::get(QStringLiteral("/user/") + phone);
    // A transport failure ends the whole load here. A non-200 reply only skips the profile and
    // goes on to the status posts.
    if (!self || !profile)
        co_return;
    if (profile->status == 200) {
        const auto object = json_body::objectOf(profile->body);
        // A 200 body that is not a JSON object also ends the load, skipping the status posts and
        // the presence.
        if (!object)
            co_return;
        const QJsonValue name = object->value(QStringLiteral("name"));
        // A missing, non-string or empty name falls back to m_givenName, never to an earlier
        // server name.
        m_name = name.isString() && !name.toString().isEmpty() ? name.toString() : m_givenName;
        const QJsonValue photo = object->value(QStringLiteral("photo"));
        // An empty or non-string photo clears m_photo, and viewPhoto() then does nothing.
        m_photo = photo.isString() && !photo.toString().isEmpty() ? std::optional(photo.toString()) : std::nullopt;
        redraw();
    }

    const auto entry = co_await settings_seams::seams().fetchStatusUser(m_phone);
    if (!self)
        co_return;
    // A refused or failed request gives no posts: an earlier ring goes.
    m_statuses = status_records::itemsOf(entry);
    redraw();

    // On a failed presence request m_online keeps its earlier value.
    const api::Result presence = co_await api::get(QStringLiteral("/online/") + phone);
    if (!self || !presence || presence->status != 200)
        co_return;
    const auto object = json_body::objectOf(presence->body);
    if (!object)
        co_return;
    // Only a JSON true counts as online; the string "true" or the number 1 give offline.
    m_online = object->value(QStringLiteral("online")) == QJsonValue(true);
    redraw();
}

void ContactPage::onPresence(const QJsonObject &data)
{
    // Presence events for other phones are ignored. The phone's id text must equal m_phone
    // exactly.
    if (json_body::idText(data.value(QStringLiteral("phone"))) != m_phone)
        return;
    m_online = data.value(QStringLiteral("online")) == QJsonValue(true);
    redraw();
}

void ContactPage::onProfile(const QJsonObject &data)
{
    // A profile change reloads all three steps, so the status posts and the presence are fetched
    // again too.
    if (json_body::idText(data.value(QStringLiteral("phone"))) == m_phone)
        load();
}

void ContactPage::tapAvatar()
{
    if (!m_statuses.isEmpty())
        openStatus();
    else
        viewPhoto();
}

bool ContactPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_ring && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Return, Enter and Space act like a tap, and returning true stops the key from reaching
        // the ring.
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
            tapAvatar();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QCoro::Task<> ContactPage::openStatus()
{
    auto self = tk::guard(this);
    // Waits until the viewer closes; the posts, name and photo are taken as they are at the moment
    // of opening.
    co_await settings_seams::seams().openStatusViewer(this, viewerArgs(m_statuses, m_name, m_photo, m_phone));
    // The viewer reported what was seen: the ring follows.
    if (self)
        load();
}

QCoro::Task<> ContactPage::viewPhoto()
{
    // Without a photo the tap does nothing.
    if (!m_photo)
        co_return;
    co_await settings_seams::seams().viewPhoto(this, api::uploadUrl(*m_photo));
}

void ContactPage::copyNumber()
{
    // Copies the number without a '+', unlike the fallback in saveToPhone().
    QGuiApplication::clipboard()->setText(m_phone);
    message(QStringLiteral("Number copied"));
}

void ContactPage::saveToPhone()
{
    // The desktop has no phone book: the number goes to the clipboard instead.
    if (PhoneContacts::save(m_name, m_phone))
        return;
    // When PhoneContacts::save returns false, the number is copied with a leading '+'.
    QGuiApplication::clipboard()->setText(QLatin1Char('+') + m_phone);
    message(QStringLiteral("Saving to contacts works on Android phones. Number copied instead"));
}

void ContactPage::openSounds()
{
    // Without a navigator above this page nothing opens.
    if (auto *nav = tk::Navigator::of(this))
        nav->push(new SoundSettingsPage(m_phone, m_name));
}

void ContactPage::message(const QString &english)
{
    // A hidden page shows nothing. The text is translated at the moment of showing and stays for
    // 4000 ms.
    if (isVisible())
        tk::showBottomMessage(this, i18n::tr(english), 4000);
}
