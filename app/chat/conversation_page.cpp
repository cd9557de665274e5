#include "chat/conversation_page.h"

#include "chat/bubble_controller.h"
#include "chat/chat_header.h"
#include "chat/chat_input.h"
#include "chat/chat_media_page.h"
#include "chat/chat_tools.h"
#include "chat/conversation_logic.h"
#include "chat/message_actions.h"
#include "chat/message_list_view.h"
#include "chat/newest_button.h"
#include "chat/plain_chat_input.h"
#include "core/api.h"
#include "core/i18n.h"
#include "core/json_body.h"
#include "core/memory_release.h"
#include "core/outbox.h"
#include "core/socket_service.h"
#include "palvo/palvo_chat_background.h"
#include "widgets/record_model.h"

#include "toolkit/helpers.h"
#include "toolkit/keyboard.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"

#include <QApplication>
#include <QCoroFuture>
#include <QScrollBar>
#include <QtConcurrent/QtConcurrentRun>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace cl = conversation_logic;
using bubble_logic::MsgAction;

namespace {

const QString kConnect = QStringLiteral("Could not connect to the server");

// The whole of a long conversation is megabytes of JSON: parsed on a worker thread while
// the reader goes on. Outside the coroutines: a capturing lambda in a coroutine body is
// destroyed twice by the compiler.
QFuture<QList<QJsonObject>> parseLater(const QByteArray &body)
{
    return QtConcurrent::run([body] { return cl::historyOf(body); });
}

} // namespace

ConversationPage::ConversationPage(QString me, bool group, QWidget *parent)
    : QWidget(parent), m_me(std::move(me)), m_group(group)
{
    m_messages = new RecordModel(QStringLiteral("id"), this);
    m_tools = new ChatTools(this, m_messages, group);
    m_actions = new MessageActions(this, m_messages, m_tools, m_me, group);
    connect(m_actions, &MessageActions::historyChanged, this, [this] { noteListChanged(); });
}

ConversationPage::~ConversationPage()
{
    if (m_socket)
        for (quint64 id : std::as_const(m_listeners))
            m_socket->off(id);
    // A long conversation's records, layouts and pictures go with the screen: their
    // pages go back to the system once they are freed.
    memory_release::soon();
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
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { maybeLoadOlder(); });
    // Back from older messages to the newest in one press; the keyboard goes on from there.
    auto *newest = new NewestButton(m_list);
    connect(newest, &QAbstractButton::clicked, this, [this] {
        if (const int rows = m_list->model() ? m_list->model()->rowCount() : 0; rows > 0)
            m_list->setCurrentIndex(m_list->model()->index(rows - 1, 0));
        scrollDown();
    });
    connect(m_tools, &ChatTools::searchChanged, this, [this] {
        if (m_tools->searching())
            loadWhole();
    });
    if (frame.belowList)
        bodyColumn->addWidget(frame.belowList);

    if (const auto &make = chat_routes::routes().makeInput)
        m_input = make(frame.input, body);
    if (!m_input)
        m_input = new PlainChatInput(frame.input.me, frame.input.to, frame.input.group, body);
    connect(m_input, &ChatInput::heightChanged, this, [this] { scrollDown(); });
    bodyColumn->addWidget(m_input);
    m_conversation = frame.input.to;
    followOutbox();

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
            nav->close(this, m_listChanged ? tk::Result(true) : std::nullopt);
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
    case MsgAction::Retry:
        Outbox::instance()->retry(Outbox::cidOf(message));
        break;
    case MsgAction::Discard:
        Outbox::instance()->remove(Outbox::cidOf(message));
        break;
    }
}

QCoro::Task<> ConversationPage::deleteSelected()
{
    co_await m_actions->deleteSelected();
}

QCoro::Task<> ConversationPage::openMedia()
{
    auto self = tk::guard(this);
    co_await loadWhole();
    if (!self)
        co_return;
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
    if (m_historyPath.isEmpty()) {
        m_historyPath = path;
        connect(SocketService::instance(), &SocketService::connected, this, [this](bool again) {
            if (again || !m_historyShown)
                loadHistory(m_historyPath);
        });
    }
    // Every load but the opening's brings what the socket did not: the opening reports
    // its own read beside its load.
    const bool catchUp = std::exchange(m_historyAsked, true);
    // A later load wins: an earlier reply that lands after it is stale.
    const auto ticket = ++m_historyTicket;
    const api::Result r = co_await api::get(cl::pagePath(path));
    if (!self)
        co_return;
    m_historyDone = true;
    if (!r.ok() || ticket != m_historyTicket)
        co_return;
    // Parsed here: a page is small, and on a worker thread the open took longer, in wall
    // time and in the UI thread's own time.
    const QList<QJsonObject> page = cl::historyOf(r->body);
    const QScrollBar *bar = m_list->verticalScrollBar();
    const bool atEnd = bar->value() >= bar->maximum() - 2;
    const auto before = m_messages->rowCount();
    const bool again = std::exchange(m_historyShown, true);
    const QList<QJsonObject> held = messages();
    // A reconnection brings the newest page again: what it shares with the list is brought
    // up to date in place. A page that shares nothing (more came meanwhile than a page
    // holds) replaces the list as on an open, so no gap is shown as one conversation.
    const auto shares = [&] {
        QSet<QString> ids;
        for (const QJsonObject &m : page)
            ids.insert(m_messages->keyOf(m));
        for (const QJsonObject &m : held)
            if (ids.contains(m_messages->keyOf(m)))
                return true;
        return false;
    };
    const QList<QJsonObject> merged = again && shares() ? cl::caughtUp(held, page) : cl::mergePage(page, held);
    // Rows held above the page keep what is known of the older ones; otherwise a full page
    // says there may be more, a short one that this is the whole conversation.
    const QString first = page.isEmpty() ? QString() : m_messages->keyOf(page.first());
    if (page.isEmpty() || (!merged.isEmpty() && m_messages->keyOf(merged.first()) == first)) {
        m_whole = page.size() < cl::kHistoryPage;
        m_hasOlder = !m_whole;
    }
    m_messages->reload(merged);
    // A catch-up scrolls only a list that was at its end and grew; reading older messages
    // is not interrupted by a reconnection.
    if (!again || (atEnd && m_messages->rowCount() > before))
        scrollDown();
    // A message whose acknowledgement was lost is in the history: it is sent no more.
    for (const QJsonObject &m : page) {
        if (const QJsonValue cid = m.value(QStringLiteral("cid")); cid.isString() && bubble_logic::isMine(m, m_me))
            Outbox::instance()->settle(cid.toString(), m);
    }
    if (catchUp)
        markRead();
    if (m_tools->searching())
        loadWhole();
    QTimer::singleShot(0, this, [this] { maybeLoadOlder(); });
}

QCoro::Task<> ConversationPage::loadOlder()
{
    auto self = tk::guard(this);
    if (!m_hasOlder || m_loadingOlder || m_historyPath.isEmpty() || m_messages->count() == 0)
        co_return;
    m_loadingOlder = true;
    const auto ticket = m_historyTicket;
    const QString oldest = m_messages->keyOf(0);
    const api::Result r = co_await api::get(cl::pagePath(m_historyPath, oldest));
    if (!self)
        co_return;
    m_loadingOlder = false;
    if (!r.ok() || ticket != m_historyTicket || m_messages->keyOf(0) != oldest)
        co_return;
    const QList<QJsonObject> older = cl::historyOf(r->body);
    const QList<QJsonObject> merged = cl::prependPage(older, messages());
    // A server that answers every request with the whole history brings nothing new.
    m_hasOlder = older.size() >= cl::kHistoryPage && merged.size() > m_messages->count();
    m_whole = !m_hasOlder;
    // Inserted above what is read: the list keeps the rows in view where they stand.
    m_messages->reload(merged);
    QTimer::singleShot(0, this, [this] { maybeLoadOlder(); });
}

QCoro::Task<> ConversationPage::loadWhole()
{
    auto self = tk::guard(this);
    if (m_whole || m_historyPath.isEmpty())
        co_return;
    const auto ticket = ++m_historyTicket;
    const api::Result r = co_await api::get(m_historyPath);
    if (!self || !r.ok() || ticket != m_historyTicket)
        co_return;
    const QList<QJsonObject> whole = co_await parseLater(r->body);
    if (!self || ticket != m_historyTicket)
        co_return;
    m_whole = true;
    m_hasOlder = false;
    m_messages->reload(cl::mergePage(whole, messages()));
}

void ConversationPage::maybeLoadOlder()
{
    // Not while a search filters the list: a search holds the whole conversation.
    if (!m_hasOlder || m_loadingOlder || !m_list || m_tools->searching())
        return;
    if (m_list->verticalScrollBar()->value() <= m_list->viewport()->height())
        loadOlder();
}

void ConversationPage::followOutbox()
{
    Outbox *outbox = Outbox::instance();
    for (const OutboxEntry &e : outbox->entriesOf(m_conversation, m_group))
        if (e.from == m_me)
            m_messages->upsert(e.record());
    connect(outbox, &Outbox::changed, this, &ConversationPage::showUnconfirmed);
    connect(outbox, &Outbox::confirmed, this, [this](const QString &cid, const QJsonObject &record) {
        if (m_messages->rowOf(cl::pendingKey(cid)) >= 0)
            acceptOwn(record);
    });
    connect(outbox, &Outbox::removed, this, [this](const QString &cid) { m_messages->remove(cl::pendingKey(cid)); });
}

void ConversationPage::showUnconfirmed(const QString &cid)
{
    const auto entry = Outbox::instance()->entry(cid);
    if (!entry || entry->to != m_conversation || entry->group != m_group || entry->from != m_me)
        return;
    const bool added = m_messages->rowOf(cl::pendingKey(cid)) < 0;
    m_messages->upsert(entry->record());
    if (added)
        scrollDown();
}

void ConversationPage::acceptOwn(const QJsonObject &record)
{
    const QJsonValue cid = record.value(QStringLiteral("cid"));
    if (!cid.isString() || m_messages->rowOf(cl::pendingKey(cid.toString())) < 0) {
        // No bubble waits for it: new unless the list has it (a repeated echo changes nothing).
        if (m_messages->rowOf(json_body::idText(record.value(QStringLiteral("id")))) < 0) {
            m_messages->upsert(record);
            scrollDown();
        }
        return;
    }
    if (const auto list = cl::withOwnRecord(messages(), record))
        m_messages->reload(*list);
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
    else if (r->status == 200 && tk::Navigator::isOpen(this)) {
        m_messages->clear();
        noteListChanged();
    }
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
    return args.isEmpty() ? QJsonObject() : cl::boundedMessage(args.first().toObject());
}
