// What a message text means: its kind prefix, the preview shown in chat lists
// and reply boxes, and which texts a client may send.

export const kDeletedText = '🚫 This message was deleted';
export const kMaxTextLength = 65536;

const kMediaPrefixes = ['[stk]', '[img]', '[vid]', '[aud]', '[doc]'];

/** The preview of a message text, the same mapping as the client's bubble. */
export function previewOf(text) {
  const t = typeof text === 'string' ? text : '';
  if (t.startsWith('[sys]')) return t.slice(5);
  if (t.startsWith('[stk]')) return '🏷 Sticker';
  if (t.startsWith('[doc]')) {
    const fields = t.slice(5).split('|');
    return fields.length > 1 && fields[1] ? `📄 ${fields[1]}` : '📄 Document';
  }
  if (t.startsWith('[once]')) {
    const inner = t.slice(6);
    if (inner.startsWith('[vid]')) return '🔒 One-time video';
    if (inner.startsWith('[aud]')) return '🔒 One-time voice message';
    return '🔒 One-time photo';
  }
  if (t.startsWith('[img]')) return '📷 Photo';
  if (t.startsWith('[aud]')) return '🎤 Voice message';
  if (t.startsWith('[vid]')) return '🎬 Video';
  if (t.startsWith('[loc]')) return '📍 Location';
  return t;
}

/** The stored file a media text names, or null. "[once]" texts name theirs too. */
export function storedNameOf(text) {
  let t = text;
  if (t.startsWith('[once]')) t = t.slice(6);
  for (const prefix of kMediaPrefixes) {
    if (t.startsWith(prefix)) {
      const rest = t.slice(prefix.length);
      return prefix === '[doc]' ? rest.split('|')[0] : rest;
    }
  }
  return null;
}

/** For a one-time text: "img" | "aud" | "vid", else null. */
export function onceKindOf(text) {
  if (!text.startsWith('[once]')) return null;
  const inner = text.slice(6);
  if (inner.startsWith('[img]')) return 'img';
  if (inner.startsWith('[aud]')) return 'aud';
  if (inner.startsWith('[vid]')) return 'vid';
  return null;
}

/**
 * Checks a text a client wants to send. Returns null when acceptable, else a
 * reason. System lines come only from the server; one-time media only in
 * one-to-one chats.
 */
export function refusalOfClientText(text, { group }) {
  if (typeof text !== 'string' || text.length === 0) return 'empty';
  if (text.length > kMaxTextLength) return 'too long';
  if (text.startsWith('[sys]')) return 'system line';
  if (text.startsWith('[once]')) {
    if (group) return 'one-time in a group';
    if (!onceKindOf(text)) return 'bad one-time kind';
  }
  return null;
}
