#pragma once
// The view of one message. For now: the one-line preview of a message text by its kind,
// used by the reply bars and the starred messages list. The English previews are
// translation keys: callers show them translated.

#include <QString>

namespace message_bubble {

/// "[sys]" line without its prefix, "🏷 Sticker", "📄 " + document name, one-time kinds,
/// "📷 Photo", "🎤 Voice message", "🎬 Video", "📍 Location"; any other text unchanged.
QString previewOf(const QString &text);

} // namespace message_bubble
