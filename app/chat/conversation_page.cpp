#include "chat/conversation_page.h"

#include "chat/bubble_controller.h"
#include "chat/chat_header.h"
#include "chat/chat_input.h"
#include "chat/chat_media_page.h"
#include "chat/chat_tools.h"
#include "chat/conversation_logic.h"
#include "chat/message_actions.h"
#include "chat/message_list_view.h"
#include "chat/plain_chat_input.h"
#include "core/api.h"
#include "core/i18n.h"
#include "core/socket_service.h"
#include "palvo/palvo_chat_background.h"
#include "widgets/record_model.h"

#include "toolkit/helpers.h"
#include "toolkit/keyboard.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"

#include <QApplication>
#include <QToolButton>
#include <QVBoxLayout>

namespace cl = conversation_logic;
using bubble_logic::MsgAction;

namespace {

const QString kConnect = QStringLiteral("Could not connect to the server");

} // namespace

ConversationPage::ConversationPage(QString me, bool group, QWidget *parent)
    : QWidget(parent), m_me(std::move(me)), m_group(group)
{
    m_messages = new RecordModel(QStringLiteral("id"), this);
    m_tools = new ChatTools(this, m_messages, group);
    m_actions = new MessageActions(this, m_messages, m_tools, m_me, group);
}

ConversationPage::~ConversationPage()
{
    if (m_socket)
        for (quint64 id : std::as_const(m_listeners))
            m_socket->off(id);
}

void ConversationPage::build(const Frame &frame)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header = new ChatHeader(m_tools, frame.bar, this);
    connect(m_header, &ChatHeader::deleteSelected, this, [this] { deleteSelected(); });
    column->addWidget(m_header);

    auto *body = new QWidget;
    body->setObjectName(frame.bodyName);
    auto *bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(0);
    if (frame.aboveList)
        bodyColumn->addWidget(frame.aboveList);
    m_list = new MessageListView(m_me, m_group);
    m_list->setMessages(m_messages, frame.shown ? frame.shown : m_tools->shown());
    m_list->setAccessibleName(i18n::tr(QStringLiteral("Messages")));
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
    m_list->viewport()->setAutoFillBackground(false);
    m_tools->attach(m_list);
    m_list->controller()->setActionHandler(
        [this](const QJsonObject &message, MsgAction action) { onAction(message, action); });
    bodyColumn->addWidget(m_list, 1);
    if (frame.belowList)
        bodyColumn->addWidget(frame.belowList);

    if (const auto &make = chat_routes::routes().makeInput)
        m_input = make(frame.input, body);
    if (!m_input)
        m_input = new PlainChatInput(frame.input.me, frame.input.to, frame.input.group, body);
    connect(m_input, &ChatInput::heightChanged, this, [this] { scrollDown(); });
    bodyColumn->addWidget(m_input);

    m_background = new PalvoChatBackground(body, std::nullopt, this);
    column->addWidget(m_background, 1);
    connect(m_tools, &ChatTools::wallpaperChanged, this,
            [this] { m_background->setWallpaperPath(m_tools->wallpaperPath()); });
    connect(m_tools, &ChatTools::selectionChanged, this, [this] { m_list->viewport()->update(); });
    // A search that ends with the keyboard in the header hands it back to the message field.
    connect(m_tools, &ChatTools::searchChanged, this, [this] {
        QWidget *focus = QApplication::focusWidget();
        if (!m_tools->searching() && (!focus || m_header->isAncestorOf(focus) || focus == m_header))
            m_input->focusInput();
    });
}

QToolButton *ConversationPage::addBackButton(ChatBar *bar)
{
    auto *back = bar->addButton(isRightToLeft() ? QStringLiteral("forward") : QStringLiteral("back"),
                                QStringLiteral("Back"), QStringLiteral("backButton"));
    tk::setEscapeRole(back, tk::EscapeRole::Back);
    connect(back, &QToolButton::clicked, this, [this] {
        if (auto *nav = tk::Navigator::of(this); nav && tk::Navigator::isOpen(this))
            nav->close(this, std::nullopt);
    });
    return back;
}

QToolButton *ConversationPage::addMoreButton(ChatBar *bar)
{
    m_more = bar->addButton(QStringLiteral("more_vert"), QStringLiteral("More options"), QStringLiteral("moreButton"));
    connect(m_more, &QToolButton::clicked, this, [this] {
        m_tools->showMainMenu(
            m_more, [this] { openMedia(); }, [this] { openMoreMenu(); });
    });
    return m_more;
}

void ConversationPage::onAction(const QJsonObject &message, MsgAction action)
{
    switch (action) {
    case MsgAction::Reply:
        m_input->setReplyingTo(message);
        m_input->focusInput();
        break;
    case MsgAction::DeleteForMe:
        m_actions->askDeleteForMe(message);
        break;
    case MsgAction::Delete:
        m_actions->askDeleteForEveryone(message);
        break;
    case MsgAction::Report:
        reportSender(message);
        break;
    case MsgAction::Block:
        blockSender(message);
        break;
    }
}

QCoro::Task<> ConversationPage::deleteSelected()
{
    co_await m_actions->deleteSelected();
}

void ConversationPage::openMedia()
{
    if (auto *nav = tk::Navigator::of(this); nav && tk::Navigator::isOpen(this))
        nav->push(new ChatMediaPage(messages()));
}

QList<QJsonObject> ConversationPage::messages() const
{
    return m_messages->records();
}

QCoro::Task<> ConversationPage::loadHistory(QString path)
{
    auto self = tk::guard(this);
    const api::Result r = co_await api::get(path);
    if (!self)
        co_return;
    m_historyDone = true;
    if (!r.ok())
        co_return;
    // Parsed here: on a worker thread the open of 10,000 messages took longer, in wall
    // time and in the UI thread's own time (the groups bench measures both).
    m_messages->reload(cl::mergeHistory(cl::historyOf(r->body), messages()));
    scrollDown();
}

void ConversationPage::listenAll(
    const QList<std::pair<QLatin1String, std::function<void(const QJsonArray &)>>> &handlers)
{
    sio::Client *socket = SocketService::instance()->socket();
    if (!socket)
        return;
    m_socket = socket;
    for (const auto &[event, handler] : handlers)
        m_listeners.append(socket->on(event, this, handler));
}

void ConversationPage::scrollDown()
{
    tk::scrollToEndAfterLayout(m_list);
}

void ConversationPage::say(const QString &english, int ms)
{
    if (tk::Navigator::isOpen(this))
        tk::showBottomMessage(this, i18n::tr(english), ms);
}

QCoro::Task<> ConversationPage::clearConversation(QString path, QJsonObject body)
{
    auto self = tk::guard(this);
    const bool yes = co_await m_tools->confirmClear();
    if (!self || !yes)
        co_return;
    const api::Result r = co_await api::postJson(path, body);
    if (!self)
        co_return;
    if (!r)
        say(kConnect);
    else if (r->status == 200 && tk::Navigator::isOpen(this))
        m_messages->clear();
}

QCoro::Task<> ConversationPage::report(QString title, QString path, QJsonObject body,
                                       std::function<QString(const QString &reason)> reasonOf)
{
    auto self = tk::guard(this);
    const std::optional<QString> reason = co_await m_tools->pickReason(title);
    if (!self || !reason)
        co_return;
    body.insert(QStringLiteral("reason"), reasonOf ? reasonOf(*reason) : *reason);
    const api::Result r = co_await api::postJson(path, body);
    if (!self)
        co_return;
    if (!r)
        say(kConnect);
    else
        say(r->status == 200 ? QStringLiteral("Reported. Thank you.") : QStringLiteral("Could not send the report"));
}

QJsonObject ConversationPage::payloadOf(const QJsonArray &args)
{
    return args.isEmpty() ? QJsonObject() : args.first().toObject();
}
