// What the group screen does when the user acts on one message, on a selection or on the
// group as a whole.
#include "groups/group_chat_page.h"

#include "chat/chat_tools.h"
#include "core/api.h"
#include "core/i18n.h"
#include "core/json_body.h"

#include "toolkit/helpers.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"

#include <QToolButton>

namespace gc = group_chat;

namespace {

// Shown when the block request gets no result at all.
const QString kConnect = QStringLiteral("Could not connect to the server");
const QString kBlockText =
    QStringLiteral("You will not see this person group messages, and they cannot message or call you directly. "
                   "To unblock, open their chat and use ⋮ → Unblock.");

} // namespace

void GroupChatPage::reportSender(const QJsonObject &message)
{
    // Reports and blocks take the number from "from" and the label from senderLabel.
    reportPerson(json_body::asText(message.value(QStringLiteral("from"))), gc::senderLabel(message));
}

void GroupChatPage::blockSender(const QJsonObject &message)
{
    blockPerson(json_body::asText(message.value(QStringLiteral("from"))), gc::senderLabel(message));
}

QCoro::Task<> GroupChatPage::reportPerson(QString phone, QString label)
{
    // Copied so the reason lambda holds the id by value and not the page.
    const QString groupId = m_groupId;
    const QString title = i18n::tr(QStringLiteral("Report ") + label);
    const QJsonObject body{{QStringLiteral("phone"), phone}};
    // Named: a temporary in a co_await expression is not safe with this compiler.
    const std::function<QString(const QString &)> reasonOf = [groupId](const QString &reason) {
        // Example: reason "Spam" in group g1 becomes "Spam (group g1)".
        return gc::memberReportReason(reason, groupId);
    };
    co_await report(title, QStringLiteral("/report"), body, reasonOf);
}

QCoro::Task<> GroupChatPage::blockPerson(QString phone, QString label)
{
    auto self = tk::guard(this);
    const bool yes = co_await tk::confirm(
        this, i18n::tr(QStringLiteral("Block ") + label + QLatin1Char('?')),
        i18n::tr(kBlockText),
        i18n::tr(QStringLiteral("Cancel")), i18n::tr(QStringLiteral("Block")), true);
    // A cancelled dialog, or a page closed while it was open, sends nothing.
    if (!self || !yes)
        co_return;
    const QJsonObject body{{QStringLiteral("phone"), phone}};
    const api::Result r = co_await api::postJson(QStringLiteral("/block"), body);
    // Checked again because the page can close during the request.
    if (!self)
        co_return;
    // No result means the server was not reached; any status other than 200 counts as a refusal.
    if (!r) {
        say(kConnect);
    } else if (r->status == 200) {
        // The number joins the local set and the filter reruns at once, so that person's earlier
        // messages vanish without reloading the block list.
        m_blocked.insert(phone);
        noteListChanged();
        applyBlocked();
        say(QStringLiteral("Blocked"));
    } else {
        say(QStringLiteral("Failed"));
    }
}

QCoro::Task<> GroupChatPage::clearGroupChat()
{
    const QJsonObject body{{QStringLiteral("groupId"), m_groupId}};
    co_await clearConversation(QStringLiteral("/group/clear"), body);
}

QCoro::Task<> GroupChatPage::reportThisGroup()
{
    const QString title = i18n::tr(QStringLiteral("Report group"));
    const QJsonObject body{{QStringLiteral("groupId"), m_groupId}};
    // A group report carries the reason unchanged, without the group suffix a member report adds.
    co_await report(title, QStringLiteral("/report_group"), body);
}

QCoro::Task<> GroupChatPage::openMoreMenu()
{
    auto self = tk::guard(this);
    // Each key below picks the action; the second string is the English label.
    const QList<std::pair<QString, QString>> entries{
        {QStringLiteral("info"), QStringLiteral("Group info")},
        {QStringLiteral("wall"), QStringLiteral("Chat wallpaper")},
        {QStringLiteral("clear"), QStringLiteral("Clear chat")},
        {QStringLiteral("report"), QStringLiteral("Report group")},
    };
    const std::optional<QString> chosen = co_await tools()->showMoreMenu(moreButton(), entries);
    // A dismissed menu or a closed page ends here.
    if (!self || !chosen)
        co_return;
    if (*chosen == QLatin1String("info"))
        co_await openInfo();
    else if (*chosen == QLatin1String("wall"))
        co_await tools()->wallpaperMenu();
    else if (*chosen == QLatin1String("clear"))
        co_await clearGroupChat();
    else if (*chosen == QLatin1String("report"))
        co_await reportThisGroup();
}
