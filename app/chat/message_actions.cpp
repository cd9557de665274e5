/*
 * Turns delete choices into server requests and applies each accepted answer to the screen's
 * RecordModel. The ask methods confirm first and pass the message id on to deleteForMe or
 * deleteForEveryone; deleteSelected runs those same calls one after another with quiet set. A
 * successful hide removes the row, a successful delete for everyone rewrites records through
 * conversation_logic, and both emit historyChanged. After every await a guard is checked, so a
 * destroyed MessageActions or a vanished model is never touched.
 */
#include "chat/message_actions.h"

#include "chat/chat_tools.h"
#include "chat/conversation_logic.h"
#include "core/api.h"
#include "core/i18n.h"
#include "widgets/message_kinds.h"
#include "widgets/record_model.h"

#include "toolkit/helpers.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"

#include <QJsonDocument>
#include <QWidget>

namespace cl = conversation_logic;
namespace mk = message_kinds;

namespace {

// The text is handed to say, which looks it up with i18n::tr like any other message.
QString errorOf(const api::Reply &reply)
{
    return ErrorReply::textOr(reply.body, QStringLiteral("Could not delete"));
}

// A copy of every row in row order, taken before any upsert changes the model, so
// conversation_logic works on one consistent list.
QList<QJsonObject> recordsOf(const RecordModel *model)
{
    QList<QJsonObject> out;
    out.reserve(model->count());
    for (int row = 0; row < model->count(); ++row)
        out.append(model->record(row));
    return out;
}

} // namespace

MessageActions::MessageActions(QWidget *screen, RecordModel *messages, ChatTools *tools, QString me, bool group)
    : QObject(screen), m_screen(screen), m_messages(messages), m_tools(tools), m_me(std::move(me)), m_group(group)
{
}

void MessageActions::say(const QString &english)
{
    // Nothing is shown once the screen is gone or the navigator no longer reports it open, so a
    // reply that lands after leaving the chat stays silent.
    if (m_screen && tk::Navigator::isOpen(m_screen))
        tk::showBottomMessage(m_screen, i18n::tr(english), 4000);
}

QCoro::Task<> MessageActions::askDeleteForMe(QJsonObject message)
{
    // self is checked after each await; it turns false when this object was destroyed while the
    // dialog was open.
    auto self = tk::guard(this);
    const bool yes = co_await tk::confirm(
        m_screen, i18n::tr(QStringLiteral("Delete for me?")),
        i18n::tr(m_group ? QStringLiteral("It will be removed from your chat only. Others in the group will still see it.")
                         : QStringLiteral("It will be removed from your chat only. The other person will still see it.")),
        i18n::tr(QStringLiteral("Cancel")), i18n::tr(QStringLiteral("Delete")), true);
    if (!self || !yes)
        co_return;
    co_await deleteForMe(mk::idOf(message));
}

QCoro::Task<> MessageActions::askDeleteForEveryone(QJsonObject message)
{
    auto self = tk::guard(this);
    const bool yes = co_await tk::confirm(
        m_screen, i18n::tr(QStringLiteral("Delete message?")),
        i18n::tr(m_group ? QStringLiteral("It will be deleted for everyone in the group.")
                         : QStringLiteral("It will be deleted for everyone.")),
        i18n::tr(QStringLiteral("Cancel")), i18n::tr(QStringLiteral("Delete")), true);
    if (!self || !yes)
        co_return;
    co_await deleteForEveryone(mk::idOf(message));
}

QCoro::Task<bool> MessageActions::deleteForMe(QString id, bool quiet)
{
    auto self = tk::guard(this);
    const QJsonObject body{{QStringLiteral("id"), id}};
    const api::Result r = co_await api::postJson(QStringLiteral("/message/hide"), body);
    // m_messages is a QPointer: if the model went away during the request, even a 200 answer is
    // dropped and false returned.
    if (!self || !m_messages)
        co_return false;
    // Only status 200 counts; any other status takes its error text from the body, and an empty
    // result means no answer came at all.
    if (r && r->status == 200) {
        m_messages->remove(id);
        emit historyChanged();
        co_return true;
    }
    if (!quiet)
        say(r ? errorOf(*r) : QStringLiteral("Could not connect to the server"));
    co_return false;
}

QCoro::Task<bool> MessageActions::deleteForEveryone(QString id, bool quiet)
{
    auto self = tk::guard(this);
    // The one-to-one request also names the sender in "me"; the group request sends only the id.
    const QJsonObject body = m_group ? QJsonObject{{QStringLiteral("id"), id}}
                                     : QJsonObject{{QStringLiteral("me"), m_me}, {QStringLiteral("id"), id}};
    const QString path = m_group ? QStringLiteral("/group_message/delete") : QStringLiteral("/message/delete");
    const api::Result r = co_await api::postJson(path, body);
    if (!self || !m_messages)
        co_return false;
    if (r && r->status == 200) {
        // Only the one-to-one delete may answer that the server kept the message.
        const QJsonValue kept = QJsonDocument::fromJson(r->body).object().value(QStringLiteral("kept"));
        // A missing or non-boolean "kept" means the message is treated as deleted, and so does any
        // "kept" on a group delete.
        if (!m_group && kept.isBool() && kept.toBool())
            markKept(id);
        else
            applyDeleted(id);
        emit historyChanged();
        co_return true;
    }
    if (!quiet)
        say(r ? errorOf(*r) : QStringLiteral("Could not connect to the server"));
    co_return false;
}

QCoro::Task<> MessageActions::deleteSelected()
{
    auto self = tk::guard(this);
    if (!m_tools)
        co_return;
    const QList<QJsonObject> selected = m_tools->selectedMessages();
    if (selected.isEmpty())
        co_return;
    const bool everyone = cl::canDeleteForEveryone(selected, m_me, !m_group);
    // An empty choice means the dialog was dismissed; "me" hides, and any other answer deletes for
    // everyone.
    const std::optional<QString> choice = co_await m_tools->askDeleteChoice(int(selected.size()), everyone);
    if (!self || !choice)
        co_return;
    // One after the other, each applied as it lands; a refusal skips that message quietly.
    for (const QJsonObject &m : selected) {
        const QString id = mk::idOf(m);
        if (*choice == QLatin1String("me"))
            co_await deleteForMe(id, true);
        else
            co_await deleteForEveryone(id, true);
        // Checked after every request, so the loop stops if the object died partway and the
        // selection is left as it was.
        if (!self)
            co_return;
    }
    if (m_tools)
        m_tools->clearSelection();
}

void MessageActions::applyDeleted(const QString &id)
{
    if (!m_messages)
        return;
    // cl::afterDelete gives back the records to write, and each one goes back through upsert.
    for (const QJsonObject &m : cl::afterDelete(recordsOf(m_messages), id))
        m_messages->upsert(m);
}

void MessageActions::markKept(const QString &id)
{
    if (!m_messages)
        return;
    for (const QJsonObject &m : cl::afterKept(recordsOf(m_messages), id))
        m_messages->upsert(m);
}
