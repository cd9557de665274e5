#pragma once
// A user's ways into the menus and dialogs of a conversation screen, for the chat and
// group suites: a right click on a message's bubble, a click on a message while
// selecting, the header's "More options" menu and the menu its "More" entry opens (the
// dialogs they open are answered with overlay_input.h). Every press goes through the window
// (palvo::test::input), so an overlay over the target takes it as it would a user's.
// Overlays are looked for under root (the global navigator's root when null).

#include "chat/message_list_view.h"
#include "core/i18n.h"
#include "overlay_input.h"

namespace chat_test {

/// The centre of the message's bubble in the list's viewport, or a null point (with a
/// warning) when it is not in view.
inline QPoint bubbleCentre(MessageListView *list, const QString &id)
{
    const QPoint centre = list->bubbleRect(id).center();
    if (!list->viewport()->rect().contains(centre)) {
        qWarning("the message %s is not in view", qPrintable(id));
        return {};
    }
    return centre;
}

/// A left click on the message's bubble (while selecting: marks or unmarks it).
inline bool tapMessage(MessageListView *list, const QString &id)
{
    const QPoint at = bubbleCentre(list, id);
    if (at.isNull())
        return false;
    palvo::test::input::clickAt(list->viewport(), at);
    return true;
}

/// Opens the message's menu with a right click on its bubble and chooses entry (English).
inline bool fromBubble(MessageListView *list, const QString &id, const QString &entry, QWidget *root = nullptr)
{
    const QPoint at = bubbleCentre(list, id);
    if (at.isNull())
        return false;
    palvo::test::input::rightClickAt(list->viewport(), at);
    return tk::testing::waitForOverlay(2000, root) && palvo::test::input::answer(i18n::tr(entry), root);
}

/// Chooses entry (English) from the screen's "More options" menu, or from the menu that
/// its "More" entry opens when the first has no such entry.
inline bool fromMoreMenu(QWidget *screen, const QString &entry, QWidget *root = nullptr)
{
    using namespace palvo::test;
    if (!input::click(screen, i18n::tr(QStringLiteral("More options"))) || !tk::testing::waitForOverlay(2000, root))
        return false;
    const QString label = i18n::tr(entry);
    if (!tk::testing::findAction(label, root) &&
        !input::clickOn(tk::testing::findAction(QStringLiteral("menuMore"), root)))
        return false;
    return input::answer(label, root);
}

} // namespace chat_test
