/*
 * Turns raw event and message objects, and the group call service's reported state, into plain
 * values for the group screen: whether an event is this group's, what the call banner shows, what
 * a call button does, and how a sender is named or hidden. Nothing here keeps state; each result
 * depends only on the arguments and kMaxCallPeople.
 */
#include "groups/group_chat_logic.h"

#include "core/json_body.h"

namespace group_chat {

bool isForGroup(const QJsonObject &payload, const QString &field, const QString &groupId)
{
    // An empty groupId matches nothing, not even an event whose field is missing.
    return !groupId.isEmpty() && json_body::idText(payload.value(field)) == groupId;
}

QString Banner::text() const
{
    // One person takes the singular sentence; any other count, zero included, takes the plural
    // one.
    if (count == 1)
        return video ? QStringLiteral("Group video call in progress · 1 person")
                     : QStringLiteral("Group voice call in progress · 1 person");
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
    // Example: a 2-person call of this group gives no banner while the service is joining it, and
    // a banner once the service is idle or busy with another group.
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

bool isHidden(const QJsonObject &message, const QSet<QString> &blockedPhones)
{
    return blockedPhones.contains(json_body::asText(message.value(QLatin1String("from"))));
}

QString senderLabel(const QJsonObject &message)
{
    const QString name = json_body::asText(message.value(QLatin1String("senderName")));
    return name.isEmpty() ? json_body::asText(message.value(QLatin1String("from"))) : name;
}

QString memberReportReason(const QString &reason, const QString &groupId)
{
    return reason + QStringLiteral(" (group ") + groupId + QStringLiteral(")");
}

} // namespace group_chat
