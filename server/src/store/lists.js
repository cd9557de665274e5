// The chat list and the group list of one account, one query each. Every
// step is an index seek per chat or group (its newest visible message, its
// unread messages), so a list costs the same however long the histories are.
//
// What "visible" means here is what the history routes show: not hidden by
// the reader, after the reader's clear mark, a one-to-one message from the
// peer only when not withheld, a group message not from someone the reader
// blocked.

// Message row m is not hidden by the reader.
const kNotHidden = 'NOT EXISTS (SELECT 1 FROM hidden h WHERE h.phone = @me AND h.message_id = m.id)';

// One-to-one: the peers are found by skipping through the indexes of sent and
// received messages (one seek per peer, not one row per message). A chat is
// ordered by its first visible message, cleared ones included.
const kChatsSql = `
WITH RECURSIVE
  sent_to(peer) AS (
    SELECT (SELECT MIN(recipient) FROM messages WHERE group_id IS NULL AND sender = @me)
    UNION ALL
    SELECT (SELECT MIN(recipient) FROM messages WHERE group_id IS NULL AND sender = @me
      AND recipient > sent_to.peer)
    FROM sent_to WHERE sent_to.peer IS NOT NULL),
  heard_from(peer) AS (
    SELECT (SELECT MIN(sender) FROM messages WHERE group_id IS NULL AND withheld = 0 AND recipient = @me)
    UNION ALL
    SELECT (SELECT MIN(sender) FROM messages WHERE group_id IS NULL AND withheld = 0 AND recipient = @me
      AND sender > heard_from.peer)
    FROM heard_from WHERE heard_from.peer IS NOT NULL),
  peers(peer) AS (
    SELECT peer FROM sent_to WHERE peer IS NOT NULL
    UNION SELECT peer FROM heard_from WHERE peer IS NOT NULL),
  marks(peer, after) AS (
    SELECT peer, COALESCE((SELECT seq FROM clears WHERE phone = @me AND chat_key = peers.peer), 0) FROM peers),
  ends(peer, after, first, last) AS (
    SELECT peer, after,
      MIN(
        COALESCE((SELECT seq FROM messages m WHERE group_id IS NULL AND sender = @me AND recipient = marks.peer
          AND ${kNotHidden} ORDER BY seq LIMIT 1), 9e18),
        COALESCE((SELECT seq FROM messages m WHERE group_id IS NULL AND withheld = 0 AND recipient = @me
          AND sender = marks.peer AND ${kNotHidden} ORDER BY seq LIMIT 1), 9e18)),
      MAX(
        COALESCE((SELECT seq FROM messages m WHERE group_id IS NULL AND sender = @me AND recipient = marks.peer
          AND seq > marks.after AND ${kNotHidden} ORDER BY seq DESC LIMIT 1), 0),
        COALESCE((SELECT seq FROM messages m WHERE group_id IS NULL AND withheld = 0 AND recipient = @me
          AND sender = marks.peer AND seq > marks.after AND ${kNotHidden} ORDER BY seq DESC LIMIT 1), 0))
    FROM marks)
SELECT e.peer AS phone, u.name AS name, u.photo AS photo, l.text AS text, l.time AS time, l.deleted AS deleted,
  (SELECT COUNT(*) FROM messages m WHERE group_id IS NULL AND withheld = 0 AND deleted = 0
    AND status IS NOT 'read' AND recipient = @me AND sender = e.peer AND seq > e.after AND ${kNotHidden}) AS unread,
  EXISTS (SELECT 1 FROM blocks b WHERE (b.phone = @me AND b.blocked = e.peer)
    OR (b.phone = e.peer AND b.blocked = @me)) AS blocked
FROM ends e
JOIN messages l ON l.seq = e.last
LEFT JOIN users u ON u.phone = e.peer
ORDER BY e.first`;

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
    this.q = {
      chats: db.prepare(kChatsSql),
      groups: db.prepare(kGroupsSql),
    };
  }

  /**
   * One row per one-to-one chat of me with a visible message: phone, name and
   * photo (null without an account), the newest visible message's text, time
   * and deleted flag, unread (visible messages from the peer not read, not
   * deleted) and blocked (either way).
   */
  chatsOf(me) {
    return this.q.chats.all({ me });
  }

  /**
   * One row per group of me: id, name, photo, created, the newest visible
   * message's sender, senderName, text, time and deleted flag (all null when
   * none), unread and memberCount.
   */
  groupsOf(me) {
    return this.q.groups.all({ me });
  }
}
