/*
 * Builds the group info screen as a three-page stack (spinner, failure text, detail column) and
 * drives it from coroutines that talk to the server. load fills m_detail, and redraw derives
 * everything visible from m_detail, m_loading and m_busy, so every state change ends in redraw.
 * Each administration action first confirms or asks for input, then sends through post, which
 * toggles the busy bar and reports refusals; on success it shows a message and reloads. Every
 * coroutine holds a guard and checks it after each co_await, because the page can be destroyed
 * while a dialog, menu or request is pending.
 */
#include "groups/group_info_page.h"

#include "core/api.h"
#include "core/i18n.h"
#include "core/json_body.h"
#include "core/socket_service.h"
#include "groups/group_chat_logic.h"
#include "groups/group_info_header.h"
#include "groups/group_rename_dialog.h"
#include "groups/group_stack.h"
#include "groups/member_list_view.h"
#include "home/contact_picker.h"
#include "settings/settings_routes.h"
#include "settings/settings_rows.h"
#include "settings/settings_seams.h"
#include "settings/sound_settings_page.h"
#include "widgets/page_frame.h"
#include "widgets/text.h"

#include "toolkit/accessibility.h"
#include "toolkit/app_bar.h"
#include "toolkit/helpers.h"
#include "toolkit/icons.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"
#include "toolkit/theme.h"

#include <socketio/client.h>

#include <QCoroFuture>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProgressBar>
#include <QScrollArea>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

using group_info::MemberAction;
using settings_rows::Row;

namespace {

// The widest the detail column may grow, in pixels.
constexpr int kColumnWidth = 520;

QString segment(const QString &text)
{
    // Percent-encodes everything outside the unreserved characters, so a slash or space in an id
    // stays inside its own path segment; for example, "a/b" becomes "a%2Fb".
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

// The Base64 JSON body of a photo upload. A function, not a lambda: it runs off the UI
// thread (a 5 MB photo is 7 MB of text).
QByteArray uploadBody(const QByteArray &png)
{
    // The bytes are stored as Latin-1 text; Base64 output is plain ASCII, so nothing is lost.
    const QJsonObject body{{QStringLiteral("data"), QString::fromLatin1(png.toBase64())},
                           {QStringLiteral("ext"), QStringLiteral("png")}};
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

// The extra keys of a request. Built outside the coroutines: GCC 12 miscompiles string
// literals in braced lists inside a coroutine body.
QJsonObject keys(const char *key, const QJsonValue &value)
{
    return {{QLatin1String(key), value}};
}

QJsonObject keys(const char *key1, const QJsonValue &value1, const char *key2, const QJsonValue &value2)
{
    return {{QLatin1String(key1), value1}, {QLatin1String(key2), value2}};
}

api::Headers jsonHeaders()
{
    // Used only by the photo upload, whose body is already serialized JSON.
    return {{QStringLiteral("Content-Type"), QStringLiteral("application/json")}};
}

} // namespace

GroupInfoPage::GroupInfoPage(QString me, QString groupId, QWidget *parent)
    : QWidget(parent), m_me(std::move(me)), m_groupId(std::move(groupId))
{
    setObjectName(QStringLiteral("groupInfoPage"));
    const PageFrame frame = buildPageFrame(this, QStringLiteral("Group info"));

    // Loading, failed, shown.
    m_stack = new QStackedWidget;
    // The stack is the scroll area's content, so all three pages scroll alike. Their indices 0, 1
    // and 2 follow the addWidget order below, and redraw relies on that order.
    frame.scroll->setWidget(m_stack);
    auto *spinnerPage = new QWidget;
    auto *spinnerBox = new QVBoxLayout(spinnerPage);
    spinnerBox->addWidget(new settings_rows::Spinner(spinnerPage), 0, Qt::AlignCenter);
    m_stack->addWidget(spinnerPage);
    auto *failed = new Text(QStringLiteral("Could not load the details"));
    failed->setObjectName(QStringLiteral("groupInfoFailed"));
    failed->setAlignment(Qt::AlignCenter);
    failed->setWordWrap(true);
    m_stack->addWidget(failed);

    auto *outer = new QWidget;
    m_stack->addWidget(outer);
    auto *centre = new QHBoxLayout(outer);
    centre->setContentsMargins(0, 0, 0, 16);
    auto *column = new QWidget(outer);
    column->setObjectName(QStringLiteral("groupInfoColumn"));
    column->setMaximumWidth(kColumnWidth);
    centre->addWidget(column);
    auto *col = new QVBoxLayout(column);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);

    // 1. The thin bar while a change runs (its room is kept, so nothing jumps).
    m_progress = new QProgressBar(column);
    m_progress->setObjectName(QStringLiteral("groupInfoBusy"));
    // A range of 0..0 makes the bar indeterminate: it moves without showing a value.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(3);
    auto policy = m_progress->sizePolicy();
    // Keeps the 3-pixel slot when the bar is hidden, so toggling busy does not shift the rows
    // below.
    policy.setRetainSizeWhenHidden(true);
    m_progress->setSizePolicy(policy);
    col->addWidget(m_progress);
    col->addSpacing(14);

    // 2. The photo, 3. "Remove photo", 4. the name, 5. the member count, 6. the note.
    m_header = new GroupInfoHeader(col->spacing(), column);
    connect(m_header, &GroupInfoHeader::changePhotoAsked, this, [this] { changePhoto(); });
    connect(m_header, &GroupInfoHeader::removePhotoAsked, this, [this] { removePhoto(); });
    connect(m_header, &GroupInfoHeader::renameAsked, this, [this] { rename(); });
    col->addWidget(m_header);
    col->addSpacing(8);

    // 7. Sounds, 8. adding members.
    col->addWidget(settings_rows::divider(column));
    auto *sounds = new Row(QStringLiteral("notifications"), QStringLiteral("Notifications & sounds"),
                       QStringLiteral("Mute, message tone"), Row::Trailing::Chevron, column);
    sounds->setObjectName(QStringLiteral("groupSounds"));
    connect(sounds, &QAbstractButton::clicked, this, [this] {
        if (auto *nav = tk::Navigator::of(this))
            nav->push(new SoundSettingsPage(QStringLiteral("g:") + m_groupId, QStringLiteral("Group sounds")));
    });
    col->addWidget(sounds);
    // redraw sets its visibility from Controls::addMembers, so once a detail is shown it appears
    // only for admins.
    m_add = new Row(QStringLiteral("group_add"), QStringLiteral("Add members"), QString(), Row::Trailing::None, column);
    m_add->setObjectName(QStringLiteral("addMembers"));
    m_add->setAccent(tk::currentTheme().scheme.primary);
    connect(m_add, &QAbstractButton::clicked, this, [this] { addMembers(); });
    col->addWidget(m_add);

    // 9. The members: a painted list as tall as its rows; the page scrolls it.
    m_members = new MemberListView(m_me, frame.scroll, column);
    connect(m_members, &MemberListView::menuAsked, this,
            [this](const QString &phone, QPoint globalPos) { showMemberMenu(phone, globalPos); });
    connect(m_members, &MemberListView::memberOpened, this, [this](const group_info::Member &member) {
        settings_routes::openContact(this, member.phone, member.name);
    });
    col->addWidget(m_members);

    // 10. Leaving.
    col->addWidget(settings_rows::divider(column));
    m_leave = new Row(QStringLiteral("logout"), QStringLiteral("Leave group"), QString(), Row::Trailing::None, column);
    m_leave->setObjectName(QStringLiteral("leaveGroup"));
    m_leave->setAccent(settings_rows::kDanger);
    connect(m_leave, &QAbstractButton::clicked, this, [this] { leave(); });
    col->addWidget(m_leave);
    col->addStretch(1);

    // The first redraw shows the spinner, because m_loading starts true and there is no detail
    // yet.
    redraw();
    // load is a coroutine: it starts now and returns at its first co_await, so the constructor
    // finishes before the answer arrives.
    load();
    // Bound to this page: the listener goes with it. A socket that replaces this one later
    // does not carry it.
    if (sio::Client *socket = SocketService::instance()->socket()) {
        // Only events whose first argument names this group trigger a reload; other
        // "group_updated" events are ignored.
        socket->on(QStringLiteral("group_updated"), this, [this](const QJsonArray &args) {
            if (group_chat::isForGroup(args.at(0).toObject(), QStringLiteral("id"), m_groupId))
                load();
        });
    }
}

void GroupInfoPage::message(const QString &english)
{
    // Messages are dropped while the page is hidden, for example when a coroutine finishes after
    // another page was pushed on top.
    if (isVisible())
        tk::showBottomMessage(this, i18n::tr(english), 4000);
}

std::optional<group_info::Member> GroupInfoPage::memberOf(const QString &phone) const
{
    return m_members->memberOf(phone);
}

void GroupInfoPage::setBusy(bool on)
{
    m_busy = on;
    redraw();
}

void GroupInfoPage::showDetail(group_info::Detail detail)
{
    m_detail = std::move(detail);
    fillMembers();
    redraw();
}

void GroupInfoPage::fillMembers()
{
    m_members->setDetail(m_detail);
}

void GroupInfoPage::redraw()
{
    // Index 2 whenever a detail exists, even during a reload; 0 only until the first load ends; 1
    // when that first load ended without a detail. A failed reload therefore keeps the last detail
    // on screen.
    m_stack->setCurrentIndex(m_detail ? 2 : (m_loading ? 0 : 1));
    m_progress->setVisible(m_busy);
    // Without a detail the header and rows sit on a hidden stack page, so they are left untouched.
    if (!m_detail)
        return;
    const group_info::Controls c = group_info::controlsOf(*m_detail);
    m_header->setDetail(*m_detail, c);
    m_header->setBusy(m_busy);
    m_add->setVisible(c.addMembers);
    // Add and Leave are disabled along with the header buttons while a change runs.
    for (QWidget *w : {static_cast<QWidget *>(m_add), static_cast<QWidget *>(m_leave)})
        w->setEnabled(!m_busy);
}

RecordListView *GroupInfoPage::memberList() const
{
    return m_members;
}

RecordModel *GroupInfoPage::memberModel() const
{
    return m_members->records();
}

QCoro::Task<> GroupInfoPage::load()
{
    auto self = tk::guard(this);
    // Both segments are percent-encoded; for example, group "g 1" with me "447" requests
    // /group/g%201/447.
    const api::Result reply =
        co_await api::get(QStringLiteral("/group/") + segment(m_groupId) + QStringLiteral("/") + segment(m_me));
    // The page may have been destroyed during the request, and touching its members then would use
    // freed memory.
    if (!self)
        co_return;
    if (!reply) {
        message(QStringLiteral("Could not connect to the server"));
    } else if (reply->status == 200) {
        if (auto detail = group_info::detailOf(reply->body))
            m_detail = std::move(*detail);
        fillMembers();
    }
    // Cleared on every outcome, so a first load that failed now shows the failure page instead of
    // the spinner.
    m_loading = false;
    redraw();
}

QCoro::Task<bool> GroupInfoPage::post(QString path, QJsonObject extra)
{
    auto self = tk::guard(this);
    setBusy(true);
    const api::Result reply = co_await api::postJson(path, group_info::requestBody(m_groupId, m_me, extra));
    if (!self)
        co_return false;
    setBusy(false);
    if (reply && reply->status == 200)
        co_return true;
    // A status other than 200 shows the server's error text; no reply at all means the request
    // never got an answer.
    message(reply ? group_info::errorOf(reply->body) : QStringLiteral("Could not connect to the server"));
    co_return false;
}

QCoro::Task<> GroupInfoPage::leave()
{
    auto self = tk::guard(this);
    const bool yes = co_await tk::confirm(this, i18n::tr(QStringLiteral("Leave group?")),
                                          i18n::tr(QStringLiteral("You will no longer see messages from this group.")),
                                          i18n::tr(QStringLiteral("Cancel")), i18n::tr(QStringLiteral("Leave")), true);
    // Cancel, or a destroyed page, stops here before anything is sent.
    if (!self || !yes)
        co_return;
    const bool left = co_await post(QStringLiteral("/group/leave"), {});
    // Also stops when the page is no longer open in its navigator, so closeToHome only runs for a
    // page that is still shown.
    if (!self || !left || !tk::Navigator::isOpen(this))
        co_return;
    // Home, but a call page that came up meanwhile (an answered call) stays.
    group_stack::closeToHome(this);
}

QCoro::Task<> GroupInfoPage::removeMember(QString phone, QString name)
{
    auto self = tk::guard(this);
    const bool yes = co_await tk::confirm(
        this, i18n::tr(QStringLiteral("Remove member?")), i18n::tr(name + QStringLiteral(" will be removed from the group.")),
        i18n::tr(QStringLiteral("Cancel")), i18n::tr(QStringLiteral("Remove")), true);
    if (!self || !yes)
        co_return;
    // The member travels as {"phone"}, merged with groupId and me by requestBody.
    const bool done = co_await post(QStringLiteral("/group/remove"), keys("phone", phone));
    if (!self || !done)
        co_return;
    message(group_info::doneMessage(MemberAction::Remove));
    load();
}

QCoro::Task<> GroupInfoPage::setRole(QString phone, MemberAction action)
{
    auto self = tk::guard(this);
    const QString role = group_info::roleOf(action);
    // Remove has no role, so setRole with Remove sends nothing; removals go through removeMember
    // and its confirmation.
    if (role.isEmpty())
        co_return;
    const bool done = co_await post(QStringLiteral("/group/role"),
                                    keys("phone", phone, "role", role));
    if (!self || !done)
        co_return;
    message(group_info::doneMessage(action));
    // The reload, not a local edit, brings the new role into the list.
    load();
}

QCoro::Task<> GroupInfoPage::showMemberMenu(QString phone, QPoint globalPos)
{
    auto self = tk::guard(this);
    const auto member = memberOf(phone);
    // Only the number comes from the list's signal; the member is read back from the list, and no
    // menu is shown without a loaded detail.
    if (!member || !m_detail)
        co_return;
    const QList<MemberAction> actions = group_info::memberMenu(*m_detail, *member, m_me);
    if (actions.isEmpty())
        co_return;
    QList<tk::MenuItem> items;
    for (MemberAction a : actions) {
        tk::MenuItem item;
        item.text = i18n::tr(group_info::labelOf(a));
        item.value = group_info::valueOf(a);
        // The object name, for example "member:remove", identifies each entry by name.
        item.objectName = QStringLiteral("member:") + group_info::valueOf(a);
        item.destructive = a == MemberAction::Remove;
        items.append(item);
    }
    const tk::Result chosen = co_await tk::showMenu(this, globalPos, items, i18n::tr(member->name));
    if (!self || !chosen)
        co_return;
    // The menu gives back the chosen item's value, which is matched to its action by comparing
    // valueOf strings.
    const QString value = chosen->toString();
    for (MemberAction a : actions) {
        if (group_info::valueOf(a) != value)
            continue;
        // removeMember and setRole are started, not awaited; this coroutine ends while they run
        // under their own guards.
        if (a == MemberAction::Remove)
            removeMember(member->phone, member->name);
        else
            setRole(member->phone, a);
    }
}

QCoro::Task<> GroupInfoPage::addMembers()
{
    auto self = tk::guard(this);
    // Current members are left out of the picker; before a detail loads, nobody is excluded.
    const QSet<QString> exclude = m_detail ? m_detail->memberPhones() : QSet<QString>{};
    const auto picked = co_await contact_picker::pickMembers(this, m_me, exclude);
    // No result means the picker was dismissed; an empty list means it was confirmed with nothing
    // chosen, which gets a message instead of a request.
    if (!self || !picked)
        co_return;
    if (picked->isEmpty()) {
        message(QStringLiteral("Choose or type at least one number"));
        co_return;
    }
    const bool done = co_await post(QStringLiteral("/group/add"),
                                    keys("phones", QJsonArray::fromStringList(*picked)));
    if (!self || !done)
        co_return;
    message(QStringLiteral("Members added"));
    load();
}

QCoro::Task<> GroupInfoPage::rename()
{
    auto self = tk::guard(this);
    // The dialog starts with the current name, or empty before a detail loads.
    const tk::DialogSpec spec = group_rename::dialog(m_detail ? m_detail->name : QString());
    const tk::Result chosen = co_await tk::showDialog(this, spec);
    // Only a string result counts as Save; Cancel's action carries a null QVariant, which fails
    // this type check.
    if (!self || !chosen || chosen->typeId() != QMetaType::QString)
        co_return;
    // The dialog caps the length, but the trimming happens here, so a name made only of spaces is
    // refused before any request.
    const auto name = group_info::cleanName(chosen->toString());
    if (!name) {
        message(QStringLiteral("Name cannot be empty"));
        co_return;
    }
    const bool done = co_await post(QStringLiteral("/group/update"), keys("name", *name));
    if (!self || !done)
        co_return;
    message(QStringLiteral("Name changed"));
    load();
}

QCoro::Task<> GroupInfoPage::removePhoto()
{
    auto self = tk::guard(this);
    // The photo is cleared by sending an empty "photo" in the update; success shows no message,
    // only the reload.
    const bool done = co_await post(QStringLiteral("/group/update"), keys("photo", QString()));
    if (!self || !done)
        co_return;
    load();
}

QCoro::Task<> GroupInfoPage::changePhoto()
{
    auto self = tk::guard(this);
    const auto picked = co_await settings_seams::pickGalleryImage(this, 800, 80);
    // Stops if the page left the navigator while the gallery was open.
    if (!self || !picked || !tk::Navigator::isOpen(this))
        co_return;
    const auto cropped = co_await settings_seams::seams().cropImage(this, *picked, QStringLiteral("Adjust photo"));
    if (!self || !cropped)
        co_return;
    // The cap applies to the cropped bytes, since those are what get uploaded; kMaxPhotoBytes is
    // exactly 5,242,880, so a crop of 5,242,881 bytes is refused.
    if (cropped->size() > group_info::kMaxPhotoBytes) {
        message(QStringLiteral("Image is too large (must be under 5 MB)"));
        co_return;
    }
    // Busy covers two separate awaits: the encoding off the UI thread and then the upload.
    setBusy(true);
    // uploadBody runs through QtConcurrent::run, and the coroutine waits on its future without
    // blocking the UI.
    const QByteArray body = co_await QtConcurrent::run(uploadBody, *cropped);
    if (!self)
        co_return;
    const api::Result up = co_await api::post(
        QStringLiteral("/upload"), jsonHeaders(), body);
    if (!self)
        co_return;
    // Busy ends before the answer is checked, so every outcome below leaves the bar hidden; post
    // sets it again for the update.
    setBusy(false);
    if (!up) {
        message(QStringLiteral("Could not connect to the server"));
        co_return;
    }
    const auto answer = json_body::objectOf(up->body);
    // The upload's answer names the stored file under "name", and that name, not the image, goes
    // into the group update.
    const QString stored = answer ? json_body::asText(answer->value(QLatin1String("name"))) : QString();
    // A 200 without a name counts as a failure, like any other status.
    if (up->status != 200 || stored.isEmpty()) {
        message(QStringLiteral("Could not upload the photo"));
        co_return;
    }
    const bool done = co_await post(QStringLiteral("/group/update"), keys("photo", stored));
    if (!self || !done)
        co_return;
    message(QStringLiteral("Group photo changed"));
    load();
}
