/*
 * Picks a message's one-line preview from the kind prefix its text starts with; a text with no
 * known prefix comes back as it is.
 */
#include "widgets/message_bubble.h"

#include <QStringList>

namespace message_bubble {

QString previewOf(const QString &text)
{
    // The kind prefixes never begin one another, so the order below only matters for
    // "[once]", whose payload itself starts with another prefix.
    if (text.startsWith(QLatin1String("[sys]")))
        return text.mid(5);
    if (text.startsWith(QLatin1String("[stk]")))
        return QStringLiteral("🏷 Sticker");
    if (text.startsWith(QLatin1String("[doc]"))) {
        // For "[doc]x|report.pdf" the rest splits into "x" and "report.pdf", so the preview is "📄
        // report.pdf"; with no '|' it falls back to "Document".
        const QStringList fields = text.mid(5).split(QLatin1Char('|'));
        return QStringLiteral("📄 ") + (fields.size() >= 2 ? fields.at(1) : QStringLiteral("Document"));
    }
    if (text.startsWith(QLatin1String("[once]"))) {
        const QString rest = text.mid(6);
        if (rest.startsWith(QLatin1String("[img]")))
            return QStringLiteral("🔒 One-time photo");
        if (rest.startsWith(QLatin1String("[vid]")))
            return QStringLiteral("🔒 One-time video");
        // Any other payload after "[once]", even an empty one, is previewed as a voice message.
        return QStringLiteral("🔒 One-time voice message");
    }
    if (text.startsWith(QLatin1String("[img]")))
        return QStringLiteral("📷 Photo");
    if (text.startsWith(QLatin1String("[aud]")))
        return QStringLiteral("🎤 Voice message");
    if (text.startsWith(QLatin1String("[vid]")))
        return QStringLiteral("🎬 Video");
    if (text.startsWith(QLatin1String("[loc]")))
        return QStringLiteral("📍 Location");
    return text;
}

} // namespace message_bubble
