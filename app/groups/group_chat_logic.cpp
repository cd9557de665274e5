#include "groups/group_chat_logic.h"

#include "core/json_body.h"
#include "home/starred_logic.h"

namespace group_chat {

namespace {

QString idOf(const QJsonObject &message)
{
    return json_body::idText(message.value(QLatin1String("id")));
}

} // namespace

bool isForGroup(const QJsonObject &payload, const QString &field, const QString &groupId)
{
    return !groupId.isEmpty() && json_body::idText(payload.value(field)) == groupId;
}

QString Banner::text() const
{
    return QStringLiteral("Group %1 call in progress · %2 people")
        .arg(video ? QStringLiteral("video") : QStringLiteral("voice"))
        .arg(count);
}

QString Banner::action() const
{
    return joinable ? QStringLiteral("Join") : QStringLiteral("Full");
}

Banner bannerOf(const CallInfo &info, bool serviceIdle, const QString &serviceGroupId, const QString &groupId)
{
    Banner b;
    if (!info.active || (!serviceIdle && serviceGroupId == groupId))
        return b;
    b.shown = true;
    b.video = info.video;
    b.count = info.count;
    b.joinable = info.count < kMaxCallPeople;
    return b;
}

CallDecision callDecision(const CallInfo &info, bool pressedVideo)
{
    if (!info.active)
        return {CallStep::Start, pressedVideo};
    if (info.count < kMaxCallPeople)
        return {CallStep::Join, info.video};
    return {CallStep::Refuse, info.video};
}

QString fullCallMessage()
{
    return QStringLiteral("Maximum %1 people in a call").arg(kMaxCallPeople);
}

QString deletedReplyText()
{
    return QStringLiteral("🚫 This message was deleted");
}

QList<int> applyDeletion(QList<QJsonObject> &messages, const QString &id)
{
    QList<int> changed;
    if (id.isEmpty())
        return changed;
    for (int i = 0; i < messages.size(); ++i) {
        QJsonObject &m = messages[i];
        if (idOf(m) == id) {
            m.insert(QStringLiteral("deleted"), 1);
            m.insert(QStringLiteral("text"), QString());
            m.remove(QStringLiteral("replyTo"));
            changed.append(i);
        } else if (json_body::idText(m.value(QLatin1String("replyTo"))) == id) {
            m.insert(QStringLiteral("replyText"), deletedReplyText());
            changed.append(i);
        }
    }
    return changed;
}

bool removeMessage(QList<QJsonObject> &messages, const QString &id)
{
    if (id.isEmpty())
        return false;
    return messages.removeIf([&id](const QJsonObject &m) { return idOf(m) == id; }) > 0;
}

bool isHidden(const QJsonObject &message, const QSet<QString> &blockedPhones)
{
    return blockedPhones.contains(json_body::asText(message.value(QLatin1String("from"))));
}

QString replyAuthor(const QJsonObject &message, const QString &me)
{
    // The starred list names a message's author by the same rule.
    return starred::titleOf(message, me);
}

QString senderLabel(const QJsonObject &message)
{
    const QString name = json_body::asText(message.value(QLatin1String("senderName")));
    return name.isEmpty() ? json_body::asText(message.value(QLatin1String("from"))) : name;
}

const QStringList &reportReasons()
{
    static const QStringList reasons{QStringLiteral("Spam"), QStringLiteral("Abuse or harassment"),
                                     QStringLiteral("Fake account"), QStringLiteral("Inappropriate content"),
                                     QStringLiteral("Other")};
    return reasons;
}

QString memberReportReason(const QString &reason, const QString &groupId)
{
    return reason + QStringLiteral(" (group ") + groupId + QStringLiteral(")");
}

QList<QJsonObject> selectedOf(const QList<QJsonObject> &messages, const QSet<QString> &ids)
{
    QList<QJsonObject> out;
    for (const QJsonObject &m : messages) {
        if (ids.contains(idOf(m)))
            out.append(m);
    }
    return out;
}

bool everyoneAllowed(const QList<QJsonObject> &selected, const QString &me)
{
    if (selected.isEmpty())
        return false;
    for (const QJsonObject &m : selected) {
        if (json_body::asText(m.value(QLatin1String("from"))) != me || json_body::isOne(m.value(QLatin1String("deleted"))))
            return false;
    }
    return true;
}

} // namespace group_chat
