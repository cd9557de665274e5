// What the one-to-one screen does when the user acts on one message, on a selection or on
// the conversation as a whole.
#include "chat/chat_page.h"

#include "chat/chat_input.h"
#include "chat/chat_routes.h"
#include "chat/chat_tools.h"
#include "chat/message_actions.h"
#include "chat/conversation_logic.h"
#include "core/api.h"
#include "core/i18n.h"
#include "core/json_body.h"
#include "core/phone_contacts.h"
#include "widgets/message_kinds.h"
#include "widgets/record_model.h"

#include "toolkit/helpers.h"
#include "toolkit/theme.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace cl = conversation_logic;
namespace mk = message_kinds;
using bubble_logic::MsgAction;

namespace {

const QString kConnect = QStringLiteral("Could not connect to the server");

const char *const kReasons[] = {"Spam", "Abuse or harassment", "Fake account", "Inappropriate content", "Other"};

} // namespace

void ChatPage::onAction(const QJsonObject &message, MsgAction action)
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
        reportUser();
        break;
    case MsgAction::Block:
        if (!m_blocked)
            toggleBlock();
        break;
    }
}

QCoro::Task<> ChatPage::deleteForMe(QJsonObject message)
{
    co_await m_actions->deleteForMe(mk::idOf(message));
}

QCoro::Task<> ChatPage::deleteForEveryone(QJsonObject message)
{
    co_await m_actions->deleteForEveryone(mk::idOf(message));
}

QCoro::Task<> ChatPage::deleteSelected()
{
    co_await m_actions->deleteSelected();
}

void ChatPage::applyDeleted(const QString &id)
{
    m_actions->applyDeleted(id);
}

void ChatPage::markKept(const QString &id)
{
    m_actions->markKept(id);
}

QCoro::Task<> ChatPage::toggleBlock()
{
    auto self = tk::guard(this);
    const bool wasBlocked = m_blocked;
    if (!wasBlocked) {
        const bool yes = co_await tk::confirm(
            this, i18n::tr(QStringLiteral("Block ") + m_peerName + QLatin1Char('?')),
            i18n::tr(QStringLiteral("This person cannot send you messages or calls, and you cannot send to them.")),
            i18n::tr(QStringLiteral("Cancel")), i18n::tr(QStringLiteral("Block")), true);
        if (!self || !yes)
            co_return;
    }
    const QJsonObject body{{QStringLiteral("phone"), m_phone}};
    const api::Result r = co_await api::postJson(wasBlocked ? QStringLiteral("/unblock") : QStringLiteral("/block"), body);
    if (!self || !tk::Navigator::isOpen(this))
        co_return;
    if (!r) {
        say(kConnect);
    } else if (r->status == 200) {
        m_blocked = !wasBlocked;
        refreshBlocked();
        emit peerChanged();
        say(m_blocked ? QStringLiteral("Blocked") : QStringLiteral("Unblocked"));
    } else {
        say(QStringLiteral("Failed"));
    }
}

QCoro::Task<> ChatPage::reportUser()
{
    auto self = tk::guard(this);
    // The reasons as a list of options; the request carries the English one.
    auto *options = new QWidget;
    options->setObjectName(QStringLiteral("reportReasons"));
    auto *list = new QVBoxLayout(options);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    for (const char *reason : kReasons) {
        auto *option = new QPushButton(i18n::tr(QLatin1String(reason)), options);
        option->setObjectName(QStringLiteral("reason_") + QString::fromLatin1(reason).left(4).toLower());
        tk::setRole(option, "textButton");
        option->setStyleSheet(QStringLiteral("text-align: start;"));
        const QString english = QString::fromLatin1(reason);
        connect(option, &QPushButton::clicked, options, [options, english] { tk::closeOverlay(options, english); });
        list->addWidget(option);
    }
    tk::DialogSpec spec;
    spec.title = i18n::tr(QStringLiteral("Report ") + m_peerName);
    spec.content = options;
    spec.objectName = QStringLiteral("reportDialog");
    spec.actions.append({i18n::tr(QStringLiteral("Cancel")), QVariant(), tk::ActionRole::Normal,
                         QStringLiteral("reportCancel")});
    const tk::Result chosen = co_await tk::showDialog(this, spec);
    if (!self || !chosen || !chosen->isValid() || chosen->toString().isEmpty())
        co_return;
    const QJsonObject body{{QStringLiteral("phone"), m_phone}, {QStringLiteral("reason"), chosen->toString()}};
    const api::Result r = co_await api::postJson(QStringLiteral("/report"), body);
    if (!self)
        co_return;
    if (!r)
        say(kConnect);
    else
        say(r->status == 200 ? QStringLiteral("Reported. Thank you.") : QStringLiteral("Could not send the report"));
}

QCoro::Task<> ChatPage::clearChat()
{
    auto self = tk::guard(this);
    const bool yes = co_await m_tools->confirmClear();
    if (!self || !yes)
        co_return;
    const QJsonObject body{{QStringLiteral("other"), m_phone}};
    const api::Result r = co_await api::postJson(QStringLiteral("/chat/clear"), body);
    if (!self)
        co_return;
    if (!r)
        say(kConnect);
    else if (r->status == 200)
        m_messages->clear();
}

QCoro::Task<> ChatPage::openContact()
{
    const auto route = chat_routes::routes().openContact; // ours while it runs
    if (!route || !tk::Navigator::isOpen(this))
        co_return;
    co_await route(this, m_phone, m_peerName);
}

void ChatPage::saveContactToPhone()
{
    if (PhoneContacts::save(m_peerName, m_phone) || !tk::Navigator::isOpen(this))
        return;
    QGuiApplication::clipboard()->setText(QStringLiteral("+") + m_phone);
    say(QStringLiteral("Saving works on Android phones. Number copied instead"), 4000);
}

QCoro::Task<> ChatPage::openMoreMenu()
{
    auto self = tk::guard(this);
    QList<std::pair<QString, QString>> entries;
    if (chat_routes::routes().openContact)
        entries.append({QStringLiteral("contact"), QStringLiteral("View contact")});
    entries.append({QStringLiteral("save"), QStringLiteral("Save to phone contacts")});
    entries.append({QStringLiteral("wall"), QStringLiteral("Chat wallpaper")});
    entries.append({QStringLiteral("clear"), QStringLiteral("Clear chat")});
    entries.append({QStringLiteral("block"), m_blocked ? QStringLiteral("Unblock") : QStringLiteral("Block contact")});
    entries.append({QStringLiteral("report"), QStringLiteral("Report")});
    const std::optional<QString> chosen = co_await m_tools->showMoreMenu(m_more, entries);
    if (!self || !chosen)
        co_return;
    if (*chosen == QLatin1String("contact"))
        co_await openContact();
    else if (*chosen == QLatin1String("save"))
        saveContactToPhone();
    else if (*chosen == QLatin1String("wall"))
        co_await m_tools->wallpaperMenu();
    else if (*chosen == QLatin1String("clear"))
        co_await clearChat();
    else if (*chosen == QLatin1String("block"))
        co_await toggleBlock();
    else if (*chosen == QLatin1String("report"))
        co_await reportUser();
}
