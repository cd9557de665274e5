#pragma once
// The decisions of a message bubble, as values: its look (what stands where, by the
// message's kind and flags), the entries of its menu, its width, its time and what a
// screen reader says for it. Pure: QtCore only; drawing and actions live elsewhere.

#include "widgets/message_kinds.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace bubble_logic {

/// What the bubble hands to its screen.
/// Retry and Discard are for my messages the server never confirmed ("Try again", "Delete").
enum class MsgAction { Reply, Delete, DeleteForMe, Report, Block, Retry, Discard };

enum class MenuEntry {
    Reply,
    Star,
    Unstar,
    Copy,
    SaveSticker,
    Report,
    Block,
    DeleteForMe,
    DeleteForEveryone,
    TryAgain,
    DeleteUnsent
};

/// The entries of the message's menu in their order; empty when no menu opens (a deleted
/// message, a system line). A message on its way offers only Copy (text); one that was not
/// sent "Try again", Copy (text) and "Delete". "Save to my stickers" needs canSaveSticker (a sticker sink set).
QList<MenuEntry> menuEntries(const QJsonObject &message, bool mine, bool group, bool starred,
                             bool canSaveSticker = true);
/// The English label (a translation key).
QString labelOf(MenuEntry entry);
QString objectNameOf(MenuEntry entry);
bool isDestructive(MenuEntry entry);
/// The screen's action behind an entry; nothing for the ones the bubble does itself.
std::optional<MsgAction> actionOf(MenuEntry entry);

struct BubbleLook {
    message_kinds::Content content = message_kinds::Content::Text;
    bool mine = false;
    /// A rounded background; a sticker that is not deleted has none.
    bool background = true;
    /// System line: the text after "[sys]" (a translation key).
    QString systemText;
    /// Group screen, others' messages: "senderName", else "from"; empty otherwise.
    QString senderLabel;
    bool delMark = false;
    bool replyBox = false;
    /// "You" when the answered message is mine, else "replyName" (both shown translated).
    QString replyName;
    /// Shown as it stands (never translated).
    QString replyText;
    /// The text after the kind's prefix (the whole text for a plain message).
    QString payload;
    /// The message's time (ms since the epoch); shown as timeText().
    qint64 timeMs = 0;
    message_kinds::Ticks ticks = message_kinds::Ticks::None;
};

/// My own message: its "from" is my phone number.
bool isMine(const QJsonObject &message, const QString &me);
BubbleLook bubbleLook(const QJsonObject &message, bool group, const QString &me);

/// The widest a bubble grows in a window this wide: 0.75 of it, never above 480, at least 0.
int maxBubbleWidth(int windowWidth);
/// "HH:mm" of a time in ms since the epoch, in local time.
QString timeText(qint64 msSinceEpoch);

/// One line for screen readers: the sender ("You" for mine, the name in a group), what the
/// message holds (its text, or its kind translated), the time, and what the ticks of mine
/// show ("Sent", "Delivered", "Read", or "Sending..." and "Not sent" while unconfirmed).
QString spokenText(const BubbleLook &look, const QJsonObject &message);

} // namespace bubble_logic
