// The chat list and the group list of one account, one query each, so a list
// costs the same however long the histories are. The chat list reads the row
// kept per reader and peer (chat_heads.js) and its newest message: a few seeks
// per chat. The group list seeks per group for its newest visible message and
// its unread messages.
//
// What "visible" means here is what the history routes show: not hidden by
// the reader, after the reader's clear mark, a one-to-one message from the
// peer only when not withheld, a group message not from someone the reader
// blocked.

// Message row m is not hidden by the reader.
const kNotHidden = 'NOT EXISTS (SELECT 1 FROM hidden h WHERE h.phone = @me AND h.message_id = m.id)';

// One-to-one: a chat is ordered by its first visible message, cleared ones
// included; one with everything cleared (last = 0) is left out.
const kChatsSql = `
SELECT h.peer AS phone, u.name AS name, u.photo AS photo, l.text AS text, l.time AS time, l.deleted AS deleted,
  h.unread AS unread,
  EXISTS (SELECT 1 FROM blocks b WHERE (b.phone = @me AND b.blocked = h.peer)
    OR (b.phone = h.peer AND b.blocked = @me)) AS blocked
FROM chat_heads h
JOIN messages l ON l.seq = h.last
LEFT JOIN users u ON u.phone = h.peer
WHERE h.phone = @me AND h.last > 0
ORDER BY h.first`;

// Groups in creation order; unread counts start after both the read mark and
// the clear mark.
const kGroupsSql = `
WITH
  mine(id, name, photo, created, position, after, read_seq) AS (
    SELECT g.id, g.name, g.photo, g.created, g.rowid,
      COALESCE((SELECT seq FROM clears WHERE phone = @me AND chat_key = 'g:' || g.id), 0),
      COALESCE((SELECT seq FROM group_reads WHERE phone = @me AND group_id = g.id), 0)
    FROM members mb JOIN groups g ON g.id = mb.group_id WHERE mb.phone = @me),
  ends(id, name, photo, created, position, after, read_seq, last) AS (
    SELECT mine.*,
      (SELECT seq FROM messages m WHERE group_id = mine.id AND seq > mine.after AND ${kNotHidden}
        AND NOT EXISTS (SELECT 1 FROM blocks b WHERE b.phone = @me AND b.blocked = m.sender)
        ORDER BY seq DESC LIMIT 1)
    FROM mine)
SELECT e.id AS id, e.name AS name, e.photo AS photo, e.created AS created,
  l.sender AS sender, l.sender_name AS senderName, l.text AS text, l.time AS time, l.deleted AS deleted,
  (SELECT COUNT(*) FROM messages m WHERE group_id = e.id AND seq > MAX(e.after, e.read_seq)
    AND sender <> @me AND deleted = 0 AND ${kNotHidden}
    AND NOT EXISTS (SELECT 1 FROM blocks b WHERE b.phone = @me AND b.blocked = m.sender)) AS unread,
  (SELECT COUNT(*) FROM members c WHERE c.group_id = e.id) AS memberCount
FROM ends e
LEFT JOIN messages l ON l.seq = e.last
ORDER BY e.created, e.position`;

export class ListStore {
  constructor(db) {
    // Rows come as arrays and become objects here: better-sqlite3 builds a
    // named-column object per row far slower than an object literal does.
    this.q = {
      chats: db.prepare(kChatsSql).raw(true),
      groups: db.prepare(kGroupsSql).raw(true),
    };
  }

  /**
   * One row per one-to-one chat of me with a visible message: phone, name and
   * photo (null without an account), the newest visible message's text, time
   * and deleted flag, unread (visible messages from the peer not read, not
   * deleted) and blocked (either way).
   */
  chatsOf(me) {
    return this.q.chats.all({ me }).map(([phone, name, photo, text, time, deleted, unread, blocked]) => ({
      phone, name, photo, text, time, deleted, unread, blocked,
    }));
  }

  /**
   * One row per group of me: id, name, photo, created, the newest visible
   * message's sender, senderName, text, time and deleted flag (all null when
   * none), unread and memberCount.
   */
  groupsOf(me) {
    return this.q.groups.all({ me }).map(
      ([id, name, photo, created, sender, senderName, text, time, deleted, unread, memberCount]) => ({
        id, name, photo, created, sender, senderName, text, time, deleted, unread, memberCount,
      }));
  }
}
