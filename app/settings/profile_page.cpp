/*
 * Builds the own-profile screen and drives its coroutines. The constructor lays out a two-page
 * stack (spinner, then editor) and starts load(), which fetches /user/<me> and fills in the name
 * and the stored photo. The page's state lives in a few members: m_photo from the server, m_picked
 * with its decoded preview, m_removePhoto, m_loading and m_saving. Every change to them ends in
 * redraw(), which pushes that state into the widgets from scratch. save() uploads any picked photo
 * to /upload before it posts /profile. Each coroutine checks its guard after every await, because
 * the page can be deleted or covered while a request or dialog is pending.
 */
#include "settings/profile_page.h"

#include "core/api.h"
#include "core/config.h"
#include "core/i18n.h"
#include "core/json_body.h"
#include "core/prefs.h"
#include "core/socket_service.h"
#include "settings/privacy_page.h"
#include "settings/server_settings_page.h"
#include "settings/settings_logic.h"
#include "settings/settings_rows.h"
#include "settings/settings_seams.h"
#include "start/welcome_page.h"
#include "widgets/page_frame.h"
#include "widgets/photo_header.h"
#include "widgets/text.h"
#include "widgets/user_avatar.h"
#include "toolkit/app_bar.h"
#include "toolkit/helpers.h"
#include "toolkit/icons.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"
#include "toolkit/theme.h"

#include <QCoroFuture>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QValidator>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

using settings_rows::Row;

namespace {

// Shared by every ProfilePage. load() copies it into its request options when each load starts, so
// a new value only affects loads begun afterwards.
int g_loadLimitMs = 8000;
// Also the denominator of the counter under the name field.
constexpr int kNameMax = 40; // code points, as the server counts them

// At most kNameMax code points: a longer text cannot be typed or pasted.
class NameLimit : public QValidator {
public:
    using QValidator::QValidator;
    // Counts code points, not QString length. A name of 40 emoji from outside the basic plane is
    // 80 UTF-16 units but 40 code points, so it is accepted, and a 41st is refused. Returning
    // Invalid rather than Intermediate makes Qt reject the edit itself.
    State validate(QString &input, int &) const override
    {
        return input.toUcs4().size() <= kNameMax ? Acceptable : Invalid;
    }
};

// Decodes the bytes and draws them, antialiased, into a transparent side×side image clipped to a
// circle. Undecodable bytes give a null QImage. It touches only QImage and QPainter, which Qt
// allows off the GUI thread, and roundPreview runs it there.
QImage roundPicture(const QByteArray &bytes, int side)
{
    const QImage image = QImage::fromData(bytes);
    if (image.isNull())
        return {};
    QImage out(side, side, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath circle;
    circle.addEllipse(QRectF(0, 0, side, side));
    p.setClipPath(circle);
    p.drawImage(QRectF(0, 0, side, side),
                image.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
    return out;
}

// Renders at device pixels and tags the result with the ratio, so it lays out at side logical
// pixels. For example, side 80 at ratio 1.5 draws a 120×120 image that is shown as 80×80. A null
// image from roundPicture stays null.
QImage roundPreview(const QByteArray &bytes, int side, qreal ratio)
{
    QImage out = roundPicture(bytes, qRound(side * ratio));
    out.setDevicePixelRatio(ratio);
    return out;
}

// The photo travels as base64 text inside JSON, which grows it by a third: 3,000,000 bytes become
// 4,000,000 characters.
QJsonObject uploadBody(const QByteArray &bytes, const QString &ext)
{
    return {{QStringLiteral("data"), QString::fromLatin1(bytes.toBase64())}, {QStringLiteral("ext"), ext}};
}

} // namespace

int ProfilePage::loadLimitMs()
{
    return g_loadLimitMs;
}

// Does not reach a load that is already awaiting its reply, since load() copied the old value into
// its options before the request.
void ProfilePage::setLoadLimitMs(int ms)
{
    g_loadLimitMs = ms;
}

// Builds the widgets in their fixed top-to-bottom order and wires each control to its slot or
// coroutine. It then calls redraw() once, so the spinner is showing before load() sends the
// request.
ProfilePage::ProfilePage(QString me, QWidget *parent) : QWidget(parent), m_me(std::move(me))
{
    setObjectName(QStringLiteral("profilePage"));
    const PageFrame frame = buildPageFrame(this, QStringLiteral("Profile"));
    auto *gear = frame.bar->addAction(QStringLiteral("gear"), QString(), QStringLiteral("profileServerButton"));
    // Set in a language-change callback so the gear's tooltip and accessible name follow a
    // language switch.
    onLanguageChange(gear, [gear] {
        gear->setToolTip(i18n::tr(QStringLiteral("Server address")));
        gear->setAccessibleName(i18n::tr(QStringLiteral("Server address")));
    });
    // The gear and the server row open the same screen through the same coroutine.
    connect(gear, &QToolButton::clicked, this, [this] { openServerSettings(); });

    // While loading the screen is a spinner only; the scroll area carries the editor.
    m_stack = new QStackedWidget;
    // Page 0 of the stack must stay the spinner and page 1 the editor. redraw() picks between them
    // with m_loading ? 0 : 1, and load() checks for index 1 before it focuses the name.
    auto *spinnerPage = new QWidget;
    auto *spinnerBox = new QVBoxLayout(spinnerPage);
    spinnerBox->addWidget(new settings_rows::Spinner(spinnerPage), 0, Qt::AlignCenter);
    m_stack->addWidget(spinnerPage);
    auto *editor = new QScrollArea;
    editor->setWidgetResizable(true);
    editor->setFrameShape(QFrame::NoFrame);
    editor->setFocusPolicy(Qt::NoFocus); // the keyboard goes to the fields and rows
    m_stack->addWidget(editor);
    // The whole stack sits in the frame's scroll area, while the editor page scrolls the form with
    // its own scroll area.
    frame.scroll->setWidget(m_stack);

    auto *outer = new QWidget;
    editor->setWidget(outer);
    auto *centre = new QHBoxLayout(outer);
    centre->setContentsMargins(24, 24, 24, 24);
    auto *column = new QWidget(outer);
    column->setObjectName(QStringLiteral("profileColumn"));
    column->setMaximumWidth(420);
    centre->addWidget(column);
    auto *col = new QVBoxLayout(column);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);

    // 1. The avatar with the camera button on its lower corner, 2. "Remove photo".
    m_header = new PhotoHeader(QString(), col->spacing(), column);
    // Nothing is sent from the header: the camera starts pick(), and remove only changes local
    // state until save().
    m_header->avatar()->setObjectName(QStringLiteral("profileAvatar"));
    m_header->camera()->setObjectName(QStringLiteral("pickPhoto"));
    connect(m_header->camera(), &QToolButton::clicked, this, [this] { pick(); });
    connect(m_header->removeButton(), &QPushButton::clicked, this, &ProfilePage::removeCurrent);
    col->addWidget(m_header);

    // 3. The name with its counter.
    auto *nameLabel = new Text(QStringLiteral("Your name"), column);
    nameLabel->setStyleSheet(QStringLiteral("font-size: 13px;"));
    col->addWidget(nameLabel);
    m_nameField = new QLineEdit(column);
    m_nameField->setObjectName(QStringLiteral("profileName"));
    // The validator is parented to the field, so the field deletes it.
    m_nameField->setValidator(new NameLimit(m_nameField));
    onLanguageChange(m_nameField, [this] { m_nameField->setAccessibleName(i18n::tr(QStringLiteral("Your name"))); });
    // Every edit redraws, so the counter and the avatar's name follow the text as it is typed.
    connect(m_nameField, &QLineEdit::textChanged, this, [this] { redraw(); });
    // Enter saves like the button; save() ignores the press while a save is already running.
    connect(m_nameField, &QLineEdit::returnPressed, this, [this] { save(); });
    col->addWidget(m_nameField);
    m_counter = new QLabel(column);
    m_counter->setObjectName(QStringLiteral("nameCounter"));
    tk::setRole(m_counter, "caption");
    m_counter->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    col->addWidget(m_counter);

    // 4.-10. Rows and buttons.
    auto *phone = new Row(QStringLiteral("call"), m_me, QStringLiteral("Phone number (cannot be changed)"),
                          Row::Trailing::None, column);
    phone->setObjectName(QStringLiteral("profilePhone"));
    // TabFocus: the number row can be reached with Tab but takes no focus on a click.
    phone->setFocusPolicy(Qt::TabFocus);
    col->addWidget(phone);
    // The subtitle starts as the address at construction. redraw() refreshes it, which is how a
    // change made on the server screen shows up here on return.
    m_server = new Row(QStringLiteral("link"), QStringLiteral("Server address"), config::serverUrl(),
                       Row::Trailing::Chevron, column);
    m_server->setObjectName(QStringLiteral("profileServer"));
    // The address is shown exactly as stored, not passed through the translation.
    m_server->setSubtitleTranslated(false);
    connect(m_server, &QAbstractButton::clicked, this, [this] { openServerSettings(); });
    col->addWidget(m_server);
    m_save = new QPushButton(column);
    m_save->setObjectName(QStringLiteral("profileSave"));
    tk::setRole(m_save, "filled");
    m_save->setFixedHeight(48);
    m_save->setStyleSheet(QStringLiteral("QPushButton { background: #0E7A55; color: white; }"
                                         "QPushButton:disabled { background: #8FB5A7; color: white; }"));
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    col->addSpacing(8);
    col->addWidget(m_save);
    col->addSpacing(8);
    auto *status = new Row(QStringLiteral("refresh"), QStringLiteral("My status"),
                           QStringLiteral("Photos, videos and text for 24 hours"), Row::Trailing::Chevron, column);
    status->setObjectName(QStringLiteral("profileMyStatus"));
    connect(status, &QAbstractButton::clicked, this, [this] { openMyStatus(); });
    col->addWidget(status);
    auto *privacy =
        new Row(QStringLiteral("help"), QStringLiteral("Privacy Policy"), QString(), Row::Trailing::Chevron, column);
    privacy->setObjectName(QStringLiteral("profilePrivacy"));
    connect(privacy, &QAbstractButton::clicked, this, [this] {
        // Without a navigator the row does nothing.
        if (auto *nav = tk::Navigator::of(this))
            nav->push(new PrivacyPage);
    });
    col->addWidget(privacy);
    m_logOut = new Row(QStringLiteral("logout"), QStringLiteral("Log out"), QString(), Row::Trailing::None, column);
    m_logOut->setObjectName(QStringLiteral("profileLogOut"));
    m_logOut->setAccent(settings_rows::kDanger);
    connect(m_logOut, &QAbstractButton::clicked, this, [this] { logoutNow(); });
    col->addWidget(m_logOut);
    m_delete =
        new Row(QStringLiteral("delete"), QStringLiteral("Delete account"), QString(), Row::Trailing::None, column);
    m_delete->setObjectName(QStringLiteral("profileDelete"));
    m_delete->setAccent(settings_rows::kDanger);
    connect(m_delete, &QAbstractButton::clicked, this, [this] { deleteAccount(); });
    col->addWidget(m_delete);
    col->addStretch(1);

    // A language switch re-runs redraw(), which translates the save button's text again.
    onLanguageChange(this, [this] { redraw(); });
    redraw();
    // load() runs up to its first await here and finishes later, when the reply or the time limit
    // arrives.
    load();
}

bool ProfilePage::shown() const
{
    return tk::Navigator::isOpen(this);
}

// Takes an English key and translates it when shown. Nothing is shown while the page is not
// visible, so a late reply stays silent.
void ProfilePage::message(const QString &english)
{
    if (isVisible())
        tk::showBottomMessage(this, i18n::tr(english), 4000);
}

// Sets every dynamic widget from the members and keeps no state of its own, so callers only change
// members and call it, any number of times. m_pickedPreview is a null image until decodePreview
// fills it in. A pending removal hides the stored photo. The remove button shows while there is a
// pick or a stored photo not yet marked for removal. While saving, five controls are disabled and
// the button reads "Please wait...".
void ProfilePage::redraw()
{
    m_stack->setCurrentIndex(m_loading ? 0 : 1);
    const bool hasPicked = m_picked.has_value();
    m_header->showPicked(hasPicked ? std::optional(m_pickedPreview) : std::nullopt);
    m_header->avatar()->setPhoto(m_removePhoto ? std::nullopt : m_photo);
    m_header->avatar()->setName(m_nameField->text());
    m_header->removeButton()->setVisible(hasPicked || (m_photo && !m_removePhoto));
    // Counts code points like the validator, so the name "Anna" gives "4/40".
    m_counter->setText(QStringLiteral("%1/%2").arg(m_nameField->text().toUcs4().size()).arg(kNameMax));
    m_server->setSubtitle(config::serverUrl());
    m_save->setText(i18n::tr(m_saving ? QStringLiteral("Please wait...") : QStringLiteral("Save")));
    for (QWidget *w : {static_cast<QWidget *>(m_header->camera()), static_cast<QWidget *>(m_header->removeButton()),
                       static_cast<QWidget *>(m_save), static_cast<QWidget *>(m_logOut),
                       static_cast<QWidget *>(m_delete)})
        w->setEnabled(!m_saving);
}

void ProfilePage::setSaving(bool on)
{
    m_saving = on;
    redraw();
}

// Fetches /user/<me> within the load time limit. No reply, or a 200 whose body is not a JSON
// object, shows the connection message; any other status shows nothing. In every case m_loading
// ends false, so the editor replaces the spinner even with empty fields. The name gets focus only
// when the editor is showing and the page is visible.
QCoro::Task<> ProfilePage::load()
{
    auto self = tk::guard(this);
    api::Options options;
    options.limitMs = g_loadLimitMs;
    const api::Result reply = co_await api::get(QStringLiteral("/user/") + settings_logic::segment(m_me), options);
    if (!self)
        co_return;
    if (!reply) {
        message(QStringLiteral("Could not connect to the server. Tap ⚙ above and check the server address"));
    } else if (reply->status == 200) {
        if (const auto profile = json_body::objectOf(reply->body)) {
            m_nameField->setText(json_body::asText(profile->value(QStringLiteral("name"))));
            const QJsonValue photo = profile->value(QStringLiteral("photo"));
            // A missing, non-string or empty "photo" all mean no stored photo.
            m_photo = photo.isString() && !photo.toString().isEmpty() ? std::optional(photo.toString())
                                                                      : std::nullopt;
        } else {
            message(QStringLiteral("Could not connect to the server. Tap ⚙ above and check the server address"));
        }
    }
    m_loading = false;
    redraw();
    if (m_stack->currentIndex() == 1 && isVisible())
        m_nameField->setFocus(Qt::OtherFocusReason);
}

// Goes from gallery to crop to size check. It stops with no change if the gallery or the crop
// gives nothing, if the page is gone, or if the page is no longer shown after the gallery. An
// oversized crop shows a message and keeps any earlier pick.
QCoro::Task<> ProfilePage::pick()
{
    auto self = tk::guard(this);
    const auto bytes = co_await settings_seams::pickGalleryImage(this, 800, 80);
    if (!self || !bytes || !shown())
        co_return;
    const auto cropped = co_await settings_seams::seams().cropImage(this, *bytes, QStringLiteral("Adjust photo"));
    if (!self || !cropped)
        co_return;
    if (cropped->size() > settings_logic::kMaxPhotoBytes) {
        message(QStringLiteral("Image is too large (must be under 5 MB)"));
        co_return;
    }
    // A new pick replaces any earlier one and cancels a pending removal. The preview is cleared so
    // that an earlier pick's picture never shows beside the new bytes.
    m_picked = *cropped;
    // From now on the upload uses this extension instead of the default "jpg".
    m_ext = QStringLiteral("png");
    m_removePhoto = false;
    m_pickedPreview = QImage();
    redraw();
    // The state is set before the decode, so save() can already send m_picked while the preview is
    // still being made.
    co_await decodePreview(*cropped);
}

// Decodes on a thread-pool thread through QtConcurrent::run; bytes is taken by value, so the
// coroutine frame holds its own copy. The result is dropped if the page is gone or the pick has
// changed. For example, if the user picks A and then B, A's decode finishes later, finds m_picked
// holding B and is discarded; the same happens after removeCurrent.
QCoro::Task<> ProfilePage::decodePreview(QByteArray bytes)
{
    auto self = tk::guard(this);
    // The diameter of the avatar in logical pixels.
    const int side = 2 * PhotoHeader::kRadius;
    const qreal ratio = devicePixelRatioF();
    // A function, not a lambda: GCC 12 destroys a lambda's captures twice inside a
    // coroutine body.
    const QImage preview = co_await QtConcurrent::run(roundPreview, bytes, side, ratio);
    // Only the preview of the pick still in place.
    if (!self || !m_picked || *m_picked != bytes)
        co_return;
    m_pickedPreview = preview;
    redraw();
}

// Drops any pick. With a stored photo it also marks that photo for removal at the next save;
// without one it only clears the pick. With both a stored photo and a pick, one press does both
// and the remove button hides.
void ProfilePage::removeCurrent()
{
    m_picked.reset();
    m_pickedPreview = QImage();
    m_removePhoto = m_photo.has_value();
    redraw();
}

// Ignores calls while a save runs and refuses a blank name before saving starts. With a pick,
// /upload must succeed with a non-empty "name". Each upload failure shows a message, clears saving
// and keeps the pick, so another press retries the upload. /profile then gets the name and the
// photo value built from m_removePhoto and the uploaded name. A non-200 answer shows the server's
// error text, or the connection message when there is no reply.
QCoro::Task<> ProfilePage::save()
{
    if (m_saving)
        co_return;
    auto self = tk::guard(this);
    // "  Anna " is sent as "Anna", and a name of only spaces counts as empty.
    const QString name = m_nameField->text().trimmed();
    if (name.isEmpty()) {
        message(QStringLiteral("Enter a name"));
        co_return;
    }
    setSaving(true);
    std::optional<QString> uploaded;
    if (m_picked) {
        const api::Result up = co_await api::postJson(QStringLiteral("/upload"), uploadBody(*m_picked, m_ext));
        if (!self)
            co_return;
        if (!up) {
            message(QStringLiteral("Could not connect to the server"));
            setSaving(false);
            co_return;
        }
        if (up->status != 200) {
            message(QStringLiteral("Could not upload the photo"));
            setSaving(false);
            co_return;
        }
        const auto answer = json_body::objectOf(up->body);
        const QString stored = answer ? answer->value(QStringLiteral("name")).toString() : QString();
        if (stored.isEmpty()) {
            message(QStringLiteral("Could not connect to the server"));
            setSaving(false);
            co_return;
        }
        uploaded = stored;
    }
    const QJsonObject body =
        settings_logic::profileBody(m_me, name, settings_logic::photoValue(m_removePhoto, uploaded));
    const api::Result reply = co_await api::postJson(QStringLiteral("/profile"), body);
    if (!self)
        co_return;
    if (reply && reply->status == 200) {
        // The name is also written under the store key "name", which the server screen's
        // applyAndLeave reads back when it opens home.
        prefs::freshPrefs().setString(Store::k(QStringLiteral("name")), name);
        // "Please wait..." stays until the screen is gone.
        if (auto *nav = tk::Navigator::of(this); nav && shown())
            nav->close(this, QVariant(true));
        co_return;
    }
    message(reply ? settings_logic::profileError(reply->body) : QStringLiteral("Could not connect to the server"));
    setSaving(false);
}

// Cancel or a dismissed dialog does nothing. Once confirmed, the page only has to exist when the
// awaited logout starts.
QCoro::Task<> ProfilePage::logoutNow()
{
    auto self = tk::guard(this);
    const bool yes = co_await tk::confirm(
        this, i18n::tr(QStringLiteral("Log out?")),
        i18n::tr(QStringLiteral("You will need your phone number and an OTP to log in again.")),
        i18n::tr(QStringLiteral("Cancel")), i18n::tr(QStringLiteral("Log out")));
    if (!self || !yes)
        co_return;
    // The logout and the socket disconnect run even if the page is deleted meanwhile; only the
    // navigation depends on the page still being shown.
    co_await Session::logout();
    if (SocketService::instance()->socket())
        SocketService::instance()->disconnect();
    if (!self || !shown())
        co_return;
    if (auto *nav = tk::Navigator::of(this))
        nav->replaceAll(new WelcomePage); // deletes this page: nothing after it
}

// After confirmation, posts /account/delete. A failure only shows a message, and only if the page
// still exists. On 200, the socket, the token and the stored data are cleared whether or not the
// page remains, since the account no longer exists on the server.
QCoro::Task<> ProfilePage::deleteAccount()
{
    auto self = tk::guard(this);
    const bool yes = co_await tk::confirm(
        this, i18n::tr(QStringLiteral("Delete account?")),
        i18n::tr(QStringLiteral("Your account, messages and group memberships will be permanently removed from "
                                "the server. This cannot be undone.")),
        i18n::tr(QStringLiteral("Cancel")), i18n::tr(QStringLiteral("Delete")), /*destructive*/ true);
    if (!self || !yes)
        co_return;
    const api::Result reply = co_await api::post(QStringLiteral("/account/delete"));
    if (!reply) {
        if (self)
            message(QStringLiteral("Could not connect to the server"));
        co_return;
    }
    if (reply->status != 200) {
        if (self)
            message(QStringLiteral("Could not delete the account"));
        co_return;
    }
    // The server closed this account's sockets before it answered. The socket goes first:
    // a reconnection with the cleared token would be refused and end in "Session expired".
    if (SocketService::instance()->socket())
        SocketService::instance()->disconnect();
    // Runs after the disconnect, as the comment above requires.
    Session::token.reset();
    Store::forget();
    if (!self || !shown())
        co_return;
    if (auto *nav = tk::Navigator::of(this))
        nav->replaceAll(new WelcomePage); // deletes this page: nothing after it
}

// Awaits the pushed server page until it finishes, then redraws so the server row shows the
// address now in use.
QCoro::Task<> ProfilePage::openServerSettings()
{
    auto self = tk::guard(this);
    auto *nav = tk::Navigator::of(this);
    if (!nav)
        co_return;
    // Signed in, a saved address rebuilds the whole stack: this page may be gone after it.
    co_await nav->push(new ServerSettingsPage);
    if (!self || !shown())
        co_return;
    redraw();
}

// Passes the name as currently typed, saved or not, and the stored photo rather than any pending
// pick.
QCoro::Task<> ProfilePage::openMyStatus()
{
    co_await settings_seams::seams().openMyStatus(this, m_nameField->text(), m_photo);
}
