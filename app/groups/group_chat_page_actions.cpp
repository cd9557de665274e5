// What the group screen does when the user acts on one message, on a selection or on the
// group as a whole.
#include "groups/group_chat_page.h"

#include "chat/chat_input.h"
#include "chat/chat_tools.h"
#include "chat/message_actions.h"
#include "core/api.h"
#include "core/i18n.h"
#include "core/json_body.h"
#include "groups/group_info_page.h"
#include "widgets/record_model.h"

#include "toolkit/helpers.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"
#include "toolkit/theme.h"

#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace gc = group_chat;
using bubble_logic::MsgAction;

namespace {

const QString kConnect = QStringLiteral("Could not connect to the server");
const QString kBlockText =
    QStringLiteral("You will not see this person group messages, and they cannot message or call you directly. "
                   "To unblock, open their chat and use ⋮ → Unblock.");

/// An English label with "#" for a name, translated whole and then filled in.
QString withName(const QString &english, const QString &name)
{
    QString shown = i18n::tr(english);
    const qsizetype at = shown.indexOf(QLatin1Char('#'));
    return at < 0 ? shown : shown.replace(at, 1, name);
}

} // namespace

void GroupChatPage::onAction(const QJsonObject &message, MsgAction action)
{
    const QString phone = json_body::asText(message.value(QStringLiteral("from")));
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
        reportPerson(phone, gc::senderLabel(message));
        break;
    case MsgAction::Block:
        blockPerson(phone, gc::senderLabel(message));
        break;
    }
}

QCoro::Task<std::optional<QString>> GroupChatPage::pickReason(QString title)
{
    auto *options = new QWidget;
    options->setObjectName(QStringLiteral("reportReasons"));
    auto *list = new QVBoxLayout(options);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    for (const QString &reason : gc::reportReasons()) {
        auto *option = new QPushButton(i18n::tr(reason), options);
        option->setObjectName(QStringLiteral("reason_") + reason.left(4).toLower());
        tk::setRole(option, "textButton");
        option->setStyleSheet(QStringLiteral("text-align: start;"));
        connect(option, &QPushButton::clicked, options, [options, reason] { tk::closeOverlay(options, reason); });
        list->addWidget(option);
    }
    tk::DialogSpec spec;
    spec.title = title;
    spec.content = options;
    spec.objectName = QStringLiteral("reportDialog");
    spec.actions.append({i18n::tr(QStringLiteral("Cancel")), QVariant(), tk::ActionRole::Normal,
                         QStringLiteral("reportCancel")});
    const tk::Result chosen = co_await tk::showDialog(this, spec);
    if (!chosen || !chosen->isValid() || chosen->toString().isEmpty())
        co_return std::nullopt;
    co_return chosen->toString();
}

QCoro::Task<> GroupChatPage::reportPerson(QString phone, QString label)
{
    auto self = tk::guard(this);
    const std::optional<QString> reason = co_await pickReason(withName(QStringLiteral("Report #"), label));
    if (!self || !reason)
        co_return;
    const QJsonObject body{{QStringLiteral("phone"), phone},
                           {QStringLiteral("reason"), gc::memberReportReason(*reason, m_groupId)}};
    const api::Result r = co_await api::postJson(QStringLiteral("/report"), body);
    if (!self)
        co_return;
    if (!r)
        say(kConnect);
    else
        say(r->status == 200 ? QStringLiteral("Reported. Thank you.") : QStringLiteral("Could not send the report"));
}

QCoro::Task<> GroupChatPage::blockPerson(QString phone, QString label)
{
    auto self = tk::guard(this);
    const bool yes = co_await tk::confirm(
        this, withName(QStringLiteral("Block #?"), label),
        i18n::tr(kBlockText),
        i18n::tr(QStringLiteral("Cancel")), i18n::tr(QStringLiteral("Block")), true);
    if (!self || !yes)
        co_return;
    const QJsonObject body{{QStringLiteral("phone"), phone}};
    const api::Result r = co_await api::postJson(QStringLiteral("/block"), body);
    if (!self)
        co_return;
    if (!r) {
        say(kConnect);
    } else if (r->status == 200) {
        m_blocked.insert(phone);
        applyBlocked();
        say(QStringLiteral("Blocked"));
    } else {
        say(QStringLiteral("Failed"));
    }
}

QCoro::Task<> GroupChatPage::deleteSelected()
{
    co_await m_actions->deleteSelected();
}

QCoro::Task<> GroupChatPage::clearGroupChat()
{
    auto self = tk::guard(this);
    const bool yes = co_await m_tools->confirmClear();
    if (!self || !yes)
        co_return;
    const QJsonObject body{{QStringLiteral("groupId"), m_groupId}};
    const api::Result r = co_await api::postJson(QStringLiteral("/group/clear"), body);
    if (!self)
        co_return;
    if (!r)
        say(kConnect);
    else if (r->status == 200 && tk::Navigator::isOpen(this))
        m_messages->clear();
}

QCoro::Task<> GroupChatPage::reportThisGroup()
{
    auto self = tk::guard(this);
    const std::optional<QString> reason = co_await pickReason(i18n::tr(QStringLiteral("Report group")));
    if (!self || !reason)
        co_return;
    const QJsonObject body{{QStringLiteral("groupId"), m_groupId}, {QStringLiteral("reason"), *reason}};
    const api::Result r = co_await api::postJson(QStringLiteral("/report_group"), body);
    if (!self)
        co_return;
    if (!r)
        say(kConnect);
    else
        say(r->status == 200 ? QStringLiteral("Reported. Thank you.") : QStringLiteral("Could not send the report"));
}

QCoro::Task<> GroupChatPage::openMoreMenu()
{
    auto self = tk::guard(this);
    const QList<std::pair<QString, QString>> entries{
        {QStringLiteral("info"), QStringLiteral("Group info")},
        {QStringLiteral("wall"), QStringLiteral("Chat wallpaper")},
        {QStringLiteral("clear"), QStringLiteral("Clear chat")},
        {QStringLiteral("report"), QStringLiteral("Report group")},
    };
    const std::optional<QString> chosen = co_await m_tools->showMoreMenu(m_more, entries);
    if (!self || !chosen)
        co_return;
    if (*chosen == QLatin1String("info"))
        co_await openInfo();
    else if (*chosen == QLatin1String("wall"))
        co_await m_tools->wallpaperMenu();
    else if (*chosen == QLatin1String("clear"))
        co_await clearGroupChat();
    else if (*chosen == QLatin1String("report"))
        co_await reportThisGroup();
}
