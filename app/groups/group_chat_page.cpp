#include "groups/group_chat_page.h"

#include "calls/group_call_service.h"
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
#include "groups/group_info_page.h"
#include "groups/group_stack.h"
#include "palvo/palvo_chat_background.h"
#include "widgets/message_kinds.h"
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
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStyle>
#include <QStyleOption>
#include <QToolButton>
#include <QVBoxLayout>

namespace cl = conversation_logic;
namespace gc = group_chat;
namespace mk = message_kinds;
using bubble_logic::MsgAction;

/// The messages the list draws: those of numbers I blocked take no room (they stay in the
/// screen's model, and a block hides the earlier ones at once).
class HiddenSenders : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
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
        return !gc::isHidden(index.data(RecordModel::RecordRole).toJsonObject(), m_blocked);
    }

private:
    QSet<QString> m_blocked;
};

namespace {

const QString kConnect = QStringLiteral("Could not connect to the server");

QJsonObject payloadOf(const QJsonArray &args)
{
    return args.isEmpty() ? QJsonObject() : args.first().toObject();
}

/// A row that acts on a click, Enter or Space, and shows its focus: the header's title
/// and the call banner.
class Tappable : public QWidget {
public:
    std::function<void()> onTap;
    explicit Tappable(QWidget *parent = nullptr) : QWidget(parent)
    {
        tk::setAccessibleRole(this, QAccessible::Button);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
    }
    void setTappable(bool on)
    {
        setFocusPolicy(on ? Qt::StrongFocus : Qt::NoFocus);
        setCursor(on ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap)
            onTap();
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) &&
            onTap) {
            onTap();
            return;
        }
        QWidget::keyPressEvent(event);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (testAttribute(Qt::WA_StyledBackground)) {
            QStyleOption option;
            option.initFrom(this);
            style()->drawPrimitive(QStyle::PE_Widget, &option, &p, this);
        }
        if (!hasFocus() || focusPolicy() == Qt::NoFocus)
            return;
        p.setPen(QPen(tk::currentTheme().focusRing, 2));
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
    }
};

/// An English label with "#" for a number, translated whole.
QString withCount(const QString &english, int count)
{
    return i18n::tr(english).replace(QLatin1Char('#'), QString::number(count));
}

} // namespace

GroupChatPage::GroupChatPage(QString me, QString groupId, QString name, QWidget *parent)
    : QWidget(parent), m_me(std::move(me)), m_groupId(std::move(groupId)), m_name(std::move(name))
{
    setObjectName(QStringLiteral("groupChatPage"));
    m_groupName = m_name;

    m_messages = new RecordModel(QStringLiteral("id"), this);
    m_tools = new ChatTools(this, m_messages, true);
    m_actions = new MessageActions(this, m_messages, m_tools, m_me, true);
    m_hidden = new HiddenSenders(this);
    m_hidden->setSourceModel(m_tools->shown());

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header = new ChatHeader(m_tools, buildNormalBar(), this);
    connect(m_header, &ChatHeader::deleteSelected, this, [this] { deleteSelected(); });
    column->addWidget(m_header);

    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("groupChatBody"));
    auto *bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(0);
    bodyColumn->addWidget(buildBanner());
    m_list = new MessageListView(m_me, true);
    m_list->setMessages(m_messages, m_hidden);
    m_list->setAccessibleName(i18n::tr(QStringLiteral("Messages")));
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
    m_list->viewport()->setAutoFillBackground(false);
    m_tools->attach(m_list);
    m_list->controller()->setActionHandler(
        [this](const QJsonObject &message, MsgAction action) { onAction(message, action); });
    bodyColumn->addWidget(m_list, 1);

    const chat_routes::InputSetup setup{m_me, m_groupId, true, m_name};
    if (const auto &make = chat_routes::routes().makeInput)
        m_input = make(setup, body);
    if (!m_input)
        m_input = new PlainChatInput(m_me, m_groupId, true, body);
    connect(m_input, &ChatInput::heightChanged, this, [this] { scrollDown(); });
    bodyColumn->addWidget(m_input);

    m_background = new PalvoChatBackground(body, std::nullopt, this);
    column->addWidget(m_background, 1);
    connect(m_tools, &ChatTools::wallpaperChanged, this,
            [this] { m_background->setWallpaperPath(m_tools->wallpaperPath()); });
    connect(m_tools, &ChatTools::selectionChanged, this, [this] { m_list->viewport()->update(); });
    connect(GroupCallService::instance(), &GroupCallService::changed, this, [this] { refreshBanner(); });
    connect(AppLang::instance(), &AppLang::languageChanged, this, [this] { refreshBanner(); });
    refreshTitle();

    // Opening: the call state, the wallpaper, four requests side by side, the listeners.
    GroupCallService::instance()->requestStatus(m_groupId);
    refreshBanner();
    m_tools->loadWallpaper(cl::wallpaperKeyOfGroup(m_groupId));
    loadOld();
    loadInfo();
    loadBlocked();
    markRead();
    listen();
    tk::setFirstFocus(m_input);
}

GroupChatPage::~GroupChatPage()
{
    if (m_socket)
        for (quint64 id : std::as_const(m_listeners))
            m_socket->off(id);
}

QWidget *GroupChatPage::buildNormalBar()
{
    auto *bar = new ChatBar;
    bar->setObjectName(QStringLiteral("groupChatBar"));
    auto *back = bar->addButton(isRightToLeft() ? QStringLiteral("forward") : QStringLiteral("back"),
                                QStringLiteral("Back"), QStringLiteral("backButton"));
    connect(back, &QToolButton::clicked, this, [this] {
        if (auto *nav = tk::Navigator::of(this); nav && tk::Navigator::isOpen(this))
            nav->close(this, std::nullopt);
    });

    auto *title = new Tappable(bar);
    title->setObjectName(QStringLiteral("groupTitle"));
    auto *titleRow = new QHBoxLayout(title);
    titleRow->setContentsMargins(2, 4, 4, 4);
    titleRow->setSpacing(10);
    m_avatar = new UserAvatar(std::nullopt, m_groupName, 18, QStringLiteral("group"), title);
    titleRow->addWidget(m_avatar);
    m_title = new Text(m_groupName);
    m_title->setObjectName(QStringLiteral("groupName"));
    tk::setRole(m_title, "appBarTitle");
    m_title->setMaxLines(1);
    titleRow->addWidget(m_title, 1);
    title->onTap = [this] { openInfo(); };
    m_groupTitle = title;
    bar->addMiddle(title);

    auto *voice = bar->addButton(QStringLiteral("call"), QStringLiteral("Group voice call"),
                                 QStringLiteral("groupVoiceCall"));
    auto *video = bar->addButton(QStringLiteral("videocam"), QStringLiteral("Group video call"),
                                 QStringLiteral("groupVideoCall"));
    connect(voice, &QToolButton::clicked, this, [this] { callGroup(false); });
    connect(video, &QToolButton::clicked, this, [this] { callGroup(true); });
    m_more = bar->addButton(QStringLiteral("more_vert"), QStringLiteral("More options"), QStringLiteral("moreButton"));
    connect(m_more, &QToolButton::clicked, this, [this] {
        m_tools->showMainMenu(
            m_more, [this] { openMedia(); }, [this] { openMoreMenu(); });
    });
    return bar;
}

QWidget *GroupChatPage::buildBanner()
{
    auto *banner = new Tappable;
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
    m_bannerState = gc::bannerOf(gc::CallInfo{info.active, info.video, info.count},
                                 calls->phase() == GroupCallPhase::idle, calls->groupId(), m_groupId);
    const gc::Banner &b = m_bannerState;
    m_banner->setVisible(b.shown);
    if (!b.shown)
        return;
    const QColor accent = styles::kGreen;
    m_bannerIcon->setPixmap(tk::iconPixmap(b.video ? QStringLiteral("videocam") : QStringLiteral("call"), accent, 20,
                                           devicePixelRatioF()));
    const QString text = withCount(b.video ? QStringLiteral("Group video call in progress · # people")
                                           : QStringLiteral("Group voice call in progress · # people"),
                                   b.count);
    m_bannerText->setData(text);
    m_bannerAction->setData(b.action());
    static_cast<Tappable *>(m_banner)->setTappable(b.joinable);
    m_banner->setAccessibleName(text + QStringLiteral(", ") + i18n::tr(b.action()));
}

void GroupChatPage::joinFromBanner()
{
    if (!m_bannerState.shown || !m_bannerState.joinable)
        return;
    GroupCallService::instance()->join(m_groupId, m_groupName, m_bannerState.video);
}

void GroupChatPage::callGroup(bool video)
{
    const GroupCallInfo info = GroupCallService::instance()->infoFor(m_groupId);
    const gc::CallDecision d = gc::callDecision(gc::CallInfo{info.active, info.video, info.count}, video);
    switch (d.step) {
    case gc::CallStep::Start:
        GroupCallService::instance()->start(m_groupId, m_groupName, d.video);
        break;
    case gc::CallStep::Join:
        GroupCallService::instance()->join(m_groupId, m_groupName, d.video);
        break;
    case gc::CallStep::Refuse:
        if (tk::Navigator::isOpen(this))
            tk::showBottomMessage(this, withCount(QStringLiteral("Maximum # people in a call"), gc::kMaxCallPeople),
                                  4000);
        break;
    }
}

void GroupChatPage::listen()
{
    sio::Client *socket = SocketService::instance()->socket();
    if (!socket)
        return;
    m_socket = socket;
    using Handler = void (GroupChatPage::*)(const QJsonArray &);
    const std::pair<const char *, Handler> table[] = {
        {socket_events::kNewGroupMessage, &GroupChatPage::onNew},
        {socket_events::kGroupMessageDeleted, &GroupChatPage::onDeleted},
        {socket_events::kGroupUpdated, &GroupChatPage::onUpdated},
        {socket_events::kGroupRemoved, &GroupChatPage::onRemoved},
    };
    for (const auto &[event, handler] : table)
        m_listeners.append(socket->on(QLatin1String(event), this,
                                      [this, handler](const QJsonArray &args) { (this->*handler)(args); }));
}

QList<QJsonObject> GroupChatPage::messages() const
{
    return m_messages->records();
}

QCoro::Task<> GroupChatPage::loadOld()
{
    auto self = tk::guard(this);
    const api::Result r = co_await api::get(QStringLiteral("/group_messages/") + m_groupId + QLatin1Char('/') + m_me);
    if (!self)
        co_return;
    m_historyDone = true;
    if (!r.ok())
        co_return;
    // What came live while the history was on its way goes after it, once.
    m_messages->reload(cl::mergeHistory(cl::historyOf(r->body), messages()));
    scrollDown();
}

QCoro::Task<> GroupChatPage::loadInfo()
{
    auto self = tk::guard(this);
    const api::Result r = co_await api::get(QStringLiteral("/group/") + m_groupId + QLatin1Char('/') + m_me);
    if (!self || !r.ok())
        co_return;
    const QJsonObject group = QJsonDocument::fromJson(r->body).object();
    const QJsonValue name = group.value(QStringLiteral("name"));
    m_groupName = name.isString() && !name.toString().isEmpty() ? name.toString() : m_name;
    const QJsonValue photo = group.value(QStringLiteral("photo"));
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
    const QJsonObject body{{QStringLiteral("groupId"), m_groupId}};
    co_await api::postJson(QStringLiteral("/group_read"), body);
}

void GroupChatPage::scrollDown()
{
    tk::scrollToEndAfterLayout(m_list);
}

void GroupChatPage::onNew(const QJsonArray &args)
{
    const QJsonObject m = payloadOf(args);
    if (!gc::isForGroup(m, QStringLiteral("groupId"), m_groupId) || !tk::Navigator::isOpen(this))
        return;
    m_messages->upsert(m);
    scrollDown();
    markRead();
}

void GroupChatPage::onDeleted(const QJsonArray &args)
{
    const QJsonObject p = payloadOf(args);
    if (!gc::isForGroup(p, QStringLiteral("groupId"), m_groupId))
        return;
    const QString id = json_body::idText(p.value(QStringLiteral("id")));
    if (!id.isEmpty())
        m_actions->applyDeleted(id);
}

void GroupChatPage::onUpdated(const QJsonArray &args)
{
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

void GroupChatPage::say(const QString &english, int ms)
{
    if (tk::Navigator::isOpen(this))
        tk::showBottomMessage(this, i18n::tr(english), ms);
}

void GroupChatPage::openMedia()
{
    if (auto *nav = tk::Navigator::of(this); nav && tk::Navigator::isOpen(this))
        nav->push(new ChatMediaPage(messages()));
}

QCoro::Task<> GroupChatPage::openInfo()
{
    auto *nav = tk::Navigator::of(this);
    if (!nav || !tk::Navigator::isOpen(this))
        co_return;
    // Nothing reloads when it closes: "group_updated" does that.
    co_await nav->push(new GroupInfoPage(m_me, m_groupId));
}
