// What the one-to-one screen does when the user acts on one message, on a selection or on
// the conversation as a whole.
#include "chat/chat_page.h"

#include "chat/chat_routes.h"
#include "chat/chat_tools.h"
#include "chat/message_actions.h"
#include "chat/conversation_logic.h"
#include "core/api.h"
#include "core/i18n.h"
#include "core/json_body.h"
#include "core/phone_contacts.h"
#include "widgets/message_kinds.h"

#include "toolkit/helpers.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QToolButton>

namespace cl = conversation_logic;
namespace mk = message_kinds;

namespace {

// Shown when a request got no response at all, as opposed to a non-200 status.
const QString kConnect = QStringLiteral("Could not connect to the server");

} // namespace

// The message is ignored: in a one-to-one chat the report is always about the peer.
void ChatPage::reportSender(const QJsonObject &)
{
    reportUser();
}

void ChatPage::blockSender(const QJsonObject &)
{
    // Only blocks. When the peer is already blocked nothing happens, because toggleBlock would
    // unblock instead.
    if (!m_blocked)
        toggleBlock();
}

QCoro::Task<> ChatPage::deleteForMe(QJsonObject message)
{
    // Both delete paths pass only the message id on to the shared message actions.
    co_await actions()->deleteForMe(mk::idOf(message));
}

QCoro::Task<> ChatPage::deleteForEveryone(QJsonObject message)
{
    co_await actions()->deleteForEveryone(mk::idOf(message));
}

void ChatPage::applyDeleted(const QString &id)
{
    actions()->applyDeleted(id);
}

void ChatPage::markKept(const QString &id)
{
    actions()->markKept(id);
}

QCoro::Task<> ChatPage::toggleBlock()
{
    auto self = tk::guard(this);
    // The state is captured before any await, so the endpoint and the resulting flip match the
    // state the user acted on, even if m_blocked changes during the dialog.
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
    // The page may be gone or closed while the request runs; in that case no message is shown and
    // nothing is updated.
    if (!self || !tk::Navigator::isOpen(this))
        co_return;
    if (!r) {
        say(kConnect);
    } else if (r->status == 200) {
        m_blocked = !wasBlocked;
        noteListChanged();
        refreshBlocked();
        emit peerChanged();
        say(m_blocked ? QStringLiteral("Blocked") : QStringLiteral("Unblocked"));
    } else {
        say(QStringLiteral("Failed"));
    }
}

QCoro::Task<> ChatPage::reportUser()
{
    const QString title = i18n::tr(QStringLiteral("Report ") + m_peerName);
    const QJsonObject body{{QStringLiteral("phone"), m_phone}};
    co_await report(title, QStringLiteral("/report"), body);
}

QCoro::Task<> ChatPage::clearChat()
{
    const QJsonObject body{{QStringLiteral("other"), m_phone}};
    co_await clearConversation(QStringLiteral("/chat/clear"), body);
}

QCoro::Task<> ChatPage::openContact()
{
    const auto route = chat_routes::routes().openContact; // ours while it runs
    // Does nothing if no contact route is set or if the page has already left its navigator.
    if (!route || !tk::Navigator::isOpen(this))
        co_return;
    co_await route(this, m_phone, m_peerName);
}

void ChatPage::saveContactToPhone()
{
    // Stops if the save worked. If it failed, the number is copied with a leading "+" instead, but
    // only while the page is still open.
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
    // The label follows the current block state, but the value is always "block", which is handled
    // by toggleBlock.
    entries.append({QStringLiteral("block"), m_blocked ? QStringLiteral("Unblock") : QStringLiteral("Block contact")});
    entries.append({QStringLiteral("report"), QStringLiteral("Report")});
    const std::optional<QString> chosen = co_await tools()->showMoreMenu(moreButton(), entries);
    // A dismissed menu or a destroyed page ends here; otherwise the chosen value picks the action.
    if (!self || !chosen)
        co_return;
    if (*chosen == QLatin1String("contact"))
        co_await openContact();
    else if (*chosen == QLatin1String("save"))
        saveContactToPhone();
    else if (*chosen == QLatin1String("wall"))
        co_await tools()->wallpaperMenu();
    else if (*chosen == QLatin1String("clear"))
        co_await clearChat();
    else if (*chosen == QLatin1String("block"))
        co_await toggleBlock();
    else if (*chosen == QLatin1String("report"))
        co_await reportUser();
}
