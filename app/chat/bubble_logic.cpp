/*
 * Turns a message JSON object into the values a bubble needs, without drawing anything. bubbleLook
 * reads the message fields once into a BubbleLook, which the bubble_paint layout and spokenText
 * then use. menuEntries chooses the menu from the message's ticks and kind. labelOf, objectNameOf,
 * isDestructive and actionOf map each entry to its translation key, object name and screen action.
 */
#include "chat/bubble_logic.h"

#include "core/i18n.h"
#include "core/json_body.h"
#include "widgets/message_bubble.h"

#include <QDateTime>
#include <QStringList>

#include <algorithm>

using message_kinds::Content;

namespace bubble_logic {

// Examples of the result: for my confirmed text in a one-to-one chat it is Reply, Star, Copy,
// Delete for me, Delete for everyone; for a failed text it is Try again, Copy, Delete; for a
// pending text it is only Copy.
QList<MenuEntry> menuEntries(const QJsonObject &message, bool mine, bool group, bool starred,
                             bool canSaveSticker)
{
    const QString text = message_kinds::textOf(message);
    if (message_kinds::kindOf(text) == message_kinds::MessageKind::System ||
        message_kinds::isDeleted(message))
        return {};
    // Not on the server yet: nothing to reply to, star or delete there.
    const auto ticks = message_kinds::ticksOf(message, mine, group);
    if (ticks == message_kinds::Ticks::Pending || ticks == message_kinds::Ticks::Failed) {
        QList<MenuEntry> entries;
        if (ticks == message_kinds::Ticks::Failed)
            entries << MenuEntry::TryAgain;
        if (!message_kinds::isMedia(text))
            entries << MenuEntry::Copy;
        if (ticks == message_kinds::Ticks::Failed)
            entries << MenuEntry::DeleteUnsent;
        return entries;
    }
    QList<MenuEntry> entries{MenuEntry::Reply, starred ? MenuEntry::Unstar : MenuEntry::Star};
    if (!message_kinds::isMedia(text))
        entries << MenuEntry::Copy;
    if (canSaveSticker && message_kinds::kindOf(text) == message_kinds::MessageKind::Sticker)
        entries << MenuEntry::SaveSticker;
    if (group && !mine)
        entries << MenuEntry::Report << MenuEntry::Block;
    entries << MenuEntry::DeleteForMe;
    // Once the message carries a del mark, "Delete for everyone" is no longer offered.
    if (mine && !message_kinds::hasDelMark(message))
        entries << MenuEntry::DeleteForEveryone;
    return entries;
}

// The labels double as translation keys. Each enumerator has a case, so the empty result is
// reached only by a value outside the enum.
QString labelOf(MenuEntry entry)
{
    switch (entry) {
    case MenuEntry::Reply: return QStringLiteral("Reply");
    case MenuEntry::Star: return QStringLiteral("Star");
    case MenuEntry::Unstar: return QStringLiteral("Unstar");
    case MenuEntry::Copy: return QStringLiteral("Copy");
    case MenuEntry::SaveSticker: return QStringLiteral("Save to my stickers");
    case MenuEntry::Report: return QStringLiteral("Report");
    case MenuEntry::Block: return QStringLiteral("Block sender");
    case MenuEntry::DeleteForMe: return QStringLiteral("Delete for me");
    case MenuEntry::DeleteForEveryone: return QStringLiteral("Delete for everyone");
    case MenuEntry::TryAgain: return QStringLiteral("Try again");
    case MenuEntry::DeleteUnsent: return QStringLiteral("Delete");
    }
    return {};
}

QString objectNameOf(MenuEntry entry)
{
    switch (entry) {
    case MenuEntry::Reply: return QStringLiteral("menu:reply");
    case MenuEntry::Star: return QStringLiteral("menu:star");
    case MenuEntry::Unstar: return QStringLiteral("menu:unstar");
    case MenuEntry::Copy: return QStringLiteral("menu:copy");
    case MenuEntry::SaveSticker: return QStringLiteral("menu:saveSticker");
    case MenuEntry::Report: return QStringLiteral("menu:report");
    case MenuEntry::Block: return QStringLiteral("menu:block");
    case MenuEntry::DeleteForMe: return QStringLiteral("menu:deleteForMe");
    case MenuEntry::DeleteForEveryone: return QStringLiteral("menu:deleteForEveryone");
    case MenuEntry::TryAgain: return QStringLiteral("menu:tryAgain");
    case MenuEntry::DeleteUnsent: return QStringLiteral("menu:deleteUnsent");
    }
    return {};
}

bool isDestructive(MenuEntry entry)
{
    return entry == MenuEntry::DeleteForMe || entry == MenuEntry::DeleteForEveryone ||
           entry == MenuEntry::DeleteUnsent;
}

// Star, Unstar, Copy and SaveSticker have no screen action. Note the renamings: DeleteForEveryone
// maps to Delete, TryAgain to Retry, DeleteUnsent to Discard.
std::optional<MsgAction> actionOf(MenuEntry entry)
{
    switch (entry) {
    case MenuEntry::Reply: return MsgAction::Reply;
    case MenuEntry::Report: return MsgAction::Report;
    case MenuEntry::Block: return MsgAction::Block;
    case MenuEntry::DeleteForMe: return MsgAction::DeleteForMe;
    case MenuEntry::DeleteForEveryone: return MsgAction::Delete;
    case MenuEntry::TryAgain: return MsgAction::Retry;
    case MenuEntry::DeleteUnsent: return MsgAction::Discard;
    case MenuEntry::Star:
    case MenuEntry::Unstar:
    case MenuEntry::Copy:
    case MenuEntry::SaveSticker: break;
    }
    return std::nullopt;
}

bool isMine(const QJsonObject &message, const QString &me)
{
    // With an empty me nothing counts as mine, even a message whose "from" is empty too.
    return !me.isEmpty() && json_body::idText(message.value(QLatin1String("from"))) == me;
}

BubbleLook bubbleLook(const QJsonObject &message, bool group, const QString &me)
{
    BubbleLook look;
    const QString text = message_kinds::textOf(message);
    look.content = message_kinds::contentOf(message);
    look.mine = isMine(message, me);
    if (look.content == Content::System) {
        // Drops the first five characters of the text, the system prefix.
        look.systemText = text.mid(5);
        look.background = true;
        return look;
    }
    // Only a sticker goes without a background.
    look.background = look.content != Content::Sticker;
    if (group && !look.mine) {
        const QString name = json_body::asText(message.value(QLatin1String("senderName")));
        // Without a "senderName" the label falls back to the sender's id.
        look.senderLabel = name.isEmpty() ? json_body::idText(message.value(QLatin1String("from"))) : name;
    }
    look.delMark = message_kinds::hasDelMark(message);
    const QJsonValue replyTo = message.value(QLatin1String("replyTo"));
    // A reply box needs a "replyTo" that is present and not null, and never shows on a deleted
    // message.
    look.replyBox = look.content != Content::Deleted && !replyTo.isUndefined() && !replyTo.isNull();
    if (look.replyBox) {
        const QString replyFrom = json_body::idText(message.value(QLatin1String("replyFrom")));
        // The quoted name is "You" when "replyFrom" is my own non-empty id.
        look.replyName = !me.isEmpty() && replyFrom == me
                             ? QStringLiteral("You")
                             : json_body::asText(message.value(QLatin1String("replyName")));
        look.replyText = json_body::asText(message.value(QLatin1String("replyText")));
    }
    look.payload = message_kinds::payloadOf(text);
    look.timeMs = json_body::wholeNumber(message.value(QLatin1String("time")));
    look.ticks = message_kinds::ticksOf(message, look.mine, group);
    return look;
}

int maxBubbleWidth(int windowWidth)
{
    // Examples: a 500-wide window gives 375, an 800-wide one gives 480 rather than 600, and a
    // negative width gives 0.
    return std::clamp(static_cast<int>(windowWidth * 0.75), 0, 480);
}

QString timeText(qint64 msSinceEpoch)
{
    return QDateTime::fromMSecsSinceEpoch(msSinceEpoch).toLocalTime().toString(QStringLiteral("HH:mm"));
}

// Parts are joined with ", ", for example "You, hello, 14:05, Read". A system line is only its
// translated text, with no time.
QString spokenText(const BubbleLook &look, const QJsonObject &message)
{
    QStringList parts;
    if (look.content == Content::System)
        return i18n::tr(look.systemText);
    // Whose it is: the side and colour of the bubble say it on screen.
    if (look.mine)
        parts << i18n::tr(QStringLiteral("You"));
    else if (!look.senderLabel.isEmpty())
        parts << i18n::tr(look.senderLabel);
    switch (look.content) {
    case Content::Deleted: parts << i18n::tr(QStringLiteral("🚫 This message was deleted")); break;
    case Content::Text: parts << message_kinds::textOf(message); break;
    // Media and other kinds are spoken through the bubble's preview text for the raw message text.
    default: parts << i18n::tr(message_bubble::previewOf(message_kinds::textOf(message))); break;
    }
    parts << timeText(look.timeMs);
    // What the ticks or the clock beside the time show.
    switch (look.ticks) {
    case message_kinds::Ticks::Pending: parts << i18n::tr(QStringLiteral("Sending...")); break;
    case message_kinds::Ticks::Failed: parts << i18n::tr(QStringLiteral("Not sent")); break;
    case message_kinds::Ticks::Single: parts << i18n::tr(QStringLiteral("Sent")); break;
    case message_kinds::Ticks::Double: parts << i18n::tr(QStringLiteral("Delivered")); break;
    case message_kinds::Ticks::DoubleRead: parts << i18n::tr(QStringLiteral("Read")); break;
    case message_kinds::Ticks::None: break;
    }
    return parts.join(QStringLiteral(", "));
}

} // namespace bubble_logic
