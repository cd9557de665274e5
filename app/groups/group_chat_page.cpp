/*
 * Builds and runs one group's conversation screen on top of ConversationPage: a bar with the
 * group's avatar, name and a connecting note, the two call buttons, and a call banner above the
 * list. The list draws through HiddenSenders, a filter over the tools' shown model that drops rows
 * from blocked numbers. The constructor starts loads that run on their own and subscribes to the
 * group socket events; async results are checked against a page guard before they touch the page.
 * The banner and the call buttons both come from group_chat's decisions over GroupCallService's
 * state.
 */
#include "groups/group_chat_page.h"

#include "calls/group_call_service.h"
#include "chat/chat_header.h"
#include "chat/chat_input.h"
#include "chat/chat_tools.h"
#include "chat/conversation_logic.h"
#include "chat/message_actions.h"
#include "core/api.h"
#include "core/i18n.h"
#include "core/json_body.h"
#include "core/socket_events.h"
#include "core/socket_service.h"
#include "groups/group_info_page.h"
#include "groups/group_stack.h"
#include "widgets/record_model.h"
#include "widgets/styles.h"
#include "widgets/text.h"
#include "widgets/user_avatar.h"

#include "toolkit/accessibility.h"
#include "toolkit/helpers.h"
#include "toolkit/icons.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"
#include "toolkit/theme.h"

#include <QHBoxLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QSortFilterProxyModel>
#include <QToolButton>
#include <QVBoxLayout>

namespace cl = conversation_logic;
namespace gc = group_chat;

/// The messages the list draws: those of numbers I blocked take no room (they stay in the
/// screen's model, and a block hides the earlier ones at once).
class HiddenSenders : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    // Swaps in a new blocked set and refilters the rows; an equal set returns early, so a repeated
    // load costs no refilter.
    void setBlocked(const QSet<QString> &blocked)
    {
        if (blocked == m_blocked)
            return;
        m_blocked = blocked;
        invalidateRowsFilter();
    }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override
    {
        if (m_blocked.isEmpty())
            return true;
        const QModelIndex index = sourceModel()->index(sourceRow, 0, sourceParent);
        // Each row's record is read from column 0 through RecordRole and hidden when its "from" is
        // in the set.
        return !gc::isHidden(index.data(RecordModel::RecordRole).toJsonObject(), m_blocked);
    }

private:
    QSet<QString> m_blocked;
};

GroupChatPage::GroupChatPage(QString me, QString groupId, QString name, QWidget *parent)
    : ConversationPage(std::move(me), true, parent), m_groupId(std::move(groupId)), m_name(std::move(name))
{
    setObjectName(QStringLiteral("groupChatPage"));
    // Set before the bar is built, since the bar's avatar and title read m_groupName; loadInfo may
    // replace it later.
    m_groupName = m_name;
    m_hidden = new HiddenSenders(this);
    // The filter must exist before build, which receives it as the model the list draws.
    m_hidden->setSourceModel(tools()->shown());
    ChatBar *bar = buildNormalBar();
    build({bar, QStringLiteral("groupChatBody"), m_hidden, buildBanner(), nullptr,
           {this->me(), m_groupId, true, m_name}});
    // Connected only after build has made the banner, because refreshBanner writes to it.
    connect(GroupCallService::instance(), &GroupCallService::changed, this, [this] { refreshBanner(); });
    connect(AppLang::instance(), &AppLang::languageChanged, this, [this] { refreshBanner(); });
    refreshTitle();

    // Opening: the call state, the wallpaper, four requests side by side, the listeners.
    GroupCallService::instance()->requestStatus(m_groupId);
    // Draws the banner from what the service holds now; its changed signal redraws it on later
    // changes.
    refreshBanner();
    tools()->loadWallpaper(cl::wallpaperKeyOfGroup(m_groupId));
    // History for this group as seen by this user: /group_messages/<group id>/<me>.
    loadHistory(QStringLiteral("/group_messages/") + m_groupId + QLatin1Char('/') + this->me());
    loadInfo();
    loadBlocked();
    markRead();
    listen<GroupChatPage>({
        {socket_events::kNewGroupMessage, &GroupChatPage::onNew},
        {socket_events::kGroupMessageDeleted, &GroupChatPage::onDeleted},
        {socket_events::kGroupUpdated, &GroupChatPage::onUpdated},
        {socket_events::kGroupRemoved, &GroupChatPage::onRemoved},
    });
    tk::setFirstFocus(input());
}

QWidget *GroupChatPage::callBanner() const
{
    return m_banner;
}

ChatBar *GroupChatPage::buildNormalBar()
{
    auto *bar = new ChatBar;
    bar->setObjectName(QStringLiteral("groupChatBar"));
    addBackButton(bar);

    auto *title = new TapRow(bar);
    title->setObjectName(QStringLiteral("groupTitle"));
    title->setTappable(true);
    auto *titleRow = new QHBoxLayout(title);
    titleRow->setContentsMargins(2, 4, 4, 4);
    titleRow->setSpacing(10);
    m_avatar = new UserAvatar(std::nullopt, m_groupName, 18, QStringLiteral("group"), title);
    titleRow->addWidget(m_avatar);
    m_title = new Text(m_groupName);
    m_title->setObjectName(QStringLiteral("groupName"));
    tk::setRole(m_title, "appBarTitle");
    m_title->setMaxLines(1);
    auto *names = new QVBoxLayout;
    names->setSpacing(0);
    names->addStretch(1);
    names->addWidget(m_title);
    // Shown only while the socket is away: what the group says meanwhile is not coming in.
    m_connecting = new Text(QStringLiteral("Connecting…"));
    m_connecting->setObjectName(QStringLiteral("groupConnecting"));
    tk::setRole(m_connecting, "appBarSubtitle");
    QFont small = m_connecting->font();
    small.setPointSizeF(12);
    m_connecting->setFont(small);
    // Set from the current state first, since the signal below only reports changes.
    m_connecting->setVisible(SocketService::instance()->connectionLost());
    connect(SocketService::instance(), &SocketService::connectionLostChanged, m_connecting, &QWidget::setVisible);
    names->addWidget(m_connecting);
    names->addStretch(1);
    titleRow->addLayout(names, 1);
    // Tapping the title opens the group info page; the returned task is not kept.
    title->onTap = [this] { openInfo(); };
    m_groupTitle = title;
    bar->addMiddle(title);

    auto *voice = bar->addButton(QStringLiteral("call"), QStringLiteral("Group voice call"),
                                 QStringLiteral("groupVoiceCall"));
    auto *video = bar->addButton(QStringLiteral("videocam"), QStringLiteral("Group video call"),
                                 QStringLiteral("groupVideoCall"));
    connect(voice, &QToolButton::clicked, this, [this] { callGroup(false); });
    connect(video, &QToolButton::clicked, this, [this] { callGroup(true); });
    addMoreButton(bar);
    return bar;
}

QWidget *GroupChatPage::buildBanner()
{
    auto *banner = new TapRow;
    banner->setObjectName(QStringLiteral("callBanner"));
    tk::setRole(banner, "card");
    banner->setAttribute(Qt::WA_StyledBackground, true);
    auto *row = new QHBoxLayout(banner);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(10);
    m_bannerIcon = new QLabel(banner);
    m_bannerIcon->setFixedSize(20, 20);
    row->addWidget(m_bannerIcon);
    m_bannerText = new Text;
    m_bannerText->setObjectName(QStringLiteral("callBannerText"));
    m_bannerText->setMaxLines(1);
    row->addWidget(m_bannerText, 1);
    m_bannerAction = new Text;
    m_bannerAction->setObjectName(QStringLiteral("callBannerAction"));
    QFont bold = m_bannerAction->font();
    bold.setBold(true);
    m_bannerAction->setFont(bold);
    row->addWidget(m_bannerAction);
    banner->onTap = [this] { joinFromBanner(); };
    // Starts hidden; refreshBanner shows it once there is a call to show.
    banner->hide();
    m_banner = banner;
    return banner;
}

void GroupChatPage::refreshTitle()
{
    m_title->setData(m_groupName);
    m_groupTitle->setAccessibleName(m_title->shownText());
    m_groupTitle->setToolTip(i18n::tr(QStringLiteral("Group info")));
    m_avatar->setName(m_groupName);
    m_avatar->setPhoto(m_groupPhoto);
}

void GroupChatPage::refreshBanner()
{
    GroupCallService *calls = GroupCallService::instance();
    const GroupCallInfo info = calls->infoFor(m_groupId);
    // The service counts as busy with this group only when its phase is not idle and its group id
    // is this one.
    m_bannerState = gc::bannerOf(gc::CallInfo{info.active, info.video, info.count},
                                 calls->phase() == GroupCallPhase::idle, calls->groupId(), m_groupId);
    const gc::Banner &b = m_bannerState;
    m_banner->setVisible(b.shown);
    // Nothing else is updated while hidden; the next shown state rewrites icon, text and action.
    if (!b.shown)
        return;
    const QColor accent = styles::kGreen;
    m_bannerIcon->setPixmap(tk::iconPixmap(b.video ? QStringLiteral("videocam") : QStringLiteral("call"), accent, 20,
                                           devicePixelRatioF()));
    // The filled-in English sentence is translated as one string.
    const QString text = i18n::tr(b.text());
    m_bannerText->setData(text);
    m_bannerAction->setData(b.action());
    // A full call leaves the banner untappable; joinFromBanner still checks the stored state.
    m_banner->setTappable(b.joinable);
    m_banner->setAccessibleName(text + QStringLiteral(", ") + i18n::tr(b.action()));
}

void GroupChatPage::joinFromBanner()
{
    // Reads the state of the last refresh, so a tap that reaches a hidden or full banner does
    // nothing.
    if (!m_bannerState.shown || !m_bannerState.joinable)
        return;
    GroupCallService::instance()->join(m_groupId, m_groupName, m_bannerState.video);
}

void GroupChatPage::callGroup(bool video)
{
    const GroupCallInfo info = GroupCallService::instance()->infoFor(m_groupId);
    // Reads the service's info afresh rather than the banner state, so the buttons work while the
    // banner is hidden. Example: a running voice call of 2 and a tap on video gives Join with
    // video false.
    const gc::CallDecision d = gc::callDecision(gc::CallInfo{info.active, info.video, info.count}, video);
    switch (d.step) {
    case gc::CallStep::Start:
        GroupCallService::instance()->start(m_groupId, m_groupName, d.video);
        break;
    case gc::CallStep::Join:
        GroupCallService::instance()->join(m_groupId, m_groupName, d.video);
        break;
    case gc::CallStep::Refuse:
        say(gc::fullCallMessage());
        break;
    }
}

QCoro::Task<> GroupChatPage::loadInfo()
{
    auto self = tk::guard(this);
    const api::Result r = co_await api::get(QStringLiteral("/group/") + m_groupId + QLatin1Char('/') + me());
    // Stops when the page went away during the request or the request failed; the title keeps its
    // name.
    if (!self || !r.ok())
        co_return;
    // A body that is not a JSON object gives an empty object, so name and photo both fall back
    // below.
    const QJsonObject group = QJsonDocument::fromJson(r->body).object();
    const QJsonValue name = group.value(QStringLiteral("name"));
    // A missing or empty name falls back to the name the page was opened with.
    m_groupName = name.isString() && !name.toString().isEmpty() ? name.toString() : m_name;
    const QJsonValue photo = group.value(QStringLiteral("photo"));
    // A missing or empty photo sets m_groupPhoto to nullopt.
    m_groupPhoto = photo.isString() && !photo.toString().isEmpty() ? std::optional<QString>(photo.toString())
                                                                    : std::nullopt;
    refreshTitle();
}

QCoro::Task<> GroupChatPage::loadBlocked()
{
    auto self = tk::guard(this);
    const api::Result r = co_await api::get(QStringLiteral("/blocks"));
    if (!self || !r.ok())
        co_return;
    QSet<QString> blocked;
    // Each entry becomes text through asText; a body that is not an array gives an empty set,
    // which hides no one.
    for (const QJsonValue &v : QJsonDocument::fromJson(r->body).array())
        blocked.insert(json_body::asText(v));
    m_blocked = blocked;
    applyBlocked();
}

void GroupChatPage::applyBlocked()
{
    m_hidden->setBlocked(m_blocked);
}

QCoro::Task<> GroupChatPage::markRead()
{
    // Sent after opening and after each accepted new message; the result is not checked.
    const QJsonObject body{{QStringLiteral("groupId"), m_groupId}};
    co_await api::postJson(QStringLiteral("/group_read"), body);
}

void GroupChatPage::onNew(const QJsonArray &args)
{
    const QJsonObject m = payloadOf(args);
    // Messages of other groups, or ones arriving while the navigator does not count this page as
    // open, are dropped without marking read.
    if (!gc::isForGroup(m, QStringLiteral("groupId"), m_groupId) || !tk::Navigator::isOpen(this))
        return;
    if (bubble_logic::isMine(m, me())) {
        acceptOwn(m); // it may stand for a bubble of mine waiting for the server
    } else {
        // Another sender's message is upserted into the model, then the list scrolls to the
        // bottom.
        model()->upsert(m);
        scrollDown();
    }
    // Each accepted message, mine or not, marks the group read again.
    markRead();
}

void GroupChatPage::onDeleted(const QJsonArray &args)
{
    const QJsonObject p = payloadOf(args);
    // Unlike new messages, deletions apply whether or not the page is open; a payload without a
    // usable id is ignored.
    if (!gc::isForGroup(p, QStringLiteral("groupId"), m_groupId))
        return;
    const QString id = json_body::idText(p.value(QStringLiteral("id")));
    if (!id.isEmpty())
        actions()->applyDeleted(id);
}

void GroupChatPage::onUpdated(const QJsonArray &args)
{
    // The payload is only a trigger: loadInfo fetches name and photo from the server again.
    if (gc::isForGroup(payloadOf(args), QStringLiteral("id"), m_groupId))
        loadInfo();
}

void GroupChatPage::onRemoved(const QJsonArray &args)
{
    // This page and what it opened close; a call page among them stays (the call service
    // ends this group's call by itself).
    if (gc::isForGroup(payloadOf(args), QStringLiteral("id"), m_groupId) && tk::Navigator::isOpen(this))
        group_stack::closeFrom(this);
}

QCoro::Task<> GroupChatPage::openInfo()
{
    auto *nav = tk::Navigator::of(this);
    // Without a navigator, or when this page is not open, the tap does nothing.
    if (!nav || !tk::Navigator::isOpen(this))
        co_return;
    // Nothing reloads when it closes: "group_updated" does that.
    co_await nav->push(new GroupInfoPage(me(), m_groupId));
}
