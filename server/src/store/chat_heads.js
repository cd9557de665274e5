// One row per reader and one-to-one peer: where the reader's visible history
// with that peer starts and ends, and how many of it are unread. The chat list
// reads these rows instead of searching every conversation on each request.
//
// Triggers keep the rows in step with every write to messages, hidden and
// clears, whoever makes it, so no store method can forget one. What "visible"
// means is what the history routes show: not hidden by the reader, a message
// from the peer only when not withheld; the end and the unread count also lie
// after the reader's clear mark. A row exists while the reader has a visible
// message with the peer at all (cleared ones included: the list keeps a chat's
// place by its first message); last is 0 while everything is cleared.

// SQL expressions for reader p and peer q (column names, NEW./OLD. fields,
// parameters or scalar subqueries).
const notHidden = (p) => `NOT EXISTS (SELECT 1 FROM hidden h WHERE h.phone = ${p} AND h.message_id = m.id)`;
const clearMark = (p, q) => `COALESCE((SELECT seq FROM clears WHERE phone = ${p} AND chat_key = ${q}), 0)`;
const sentBy = (p, q) => `group_id IS NULL AND sender = ${p} AND recipient = ${q}`;
const seenFrom = (p, q) => `group_id IS NULL AND withheld = 0 AND recipient = ${p} AND sender = ${q}`;
const edge = (where, order, p) =>
  `(SELECT seq FROM messages m WHERE ${where} AND ${notHidden(p)} ORDER BY seq ${order} LIMIT 1)`;

/** Whether stored message row r (a NEW. or OLD. prefix) counts as unread for its recipient. */
const unreadFlag = (r) => `(${r}.withheld = 0 AND ${r}.deleted = 0 AND ${r}.status IS NOT 'read')`;

// The row of reader p and peer q as the messages give it (no row: nothing
// visible). when: a further condition, checked before any message is read.
const headOf = (p, q, when = '1') => {
  const after = clearMark(p, q);
  return `SELECT ${p}, ${q}, first, last, unread FROM (SELECT
      MIN(COALESCE(${edge(sentBy(p, q), 'ASC', p)}, 9e18), COALESCE(${edge(seenFrom(p, q), 'ASC', p)}, 9e18)) AS first,
      MAX(COALESCE(${edge(`${sentBy(p, q)} AND seq > ${after}`, 'DESC', p)}, 0),
        COALESCE(${edge(`${seenFrom(p, q)} AND seq > ${after}`, 'DESC', p)}, 0)) AS last,
      (SELECT COUNT(*) FROM messages m WHERE ${seenFrom(p, q)} AND deleted = 0 AND status IS NOT 'read'
        AND seq > ${after} AND ${notHidden(p)}) AS unread
      WHERE ${p} IS NOT NULL AND ${q} IS NOT NULL AND ${when})
    WHERE first < 9e18`;
};

/** Statements that rebuild the row of reader p and peer q from the messages. */
function rebuildSql(p, q) {
  return `
    DELETE FROM chat_heads WHERE phone = ${p} AND peer = ${q};
    INSERT INTO chat_heads (phone, peer, first, last, unread) ${headOf(p, q)};`;
}

/**
 * Rebuilds reader p's row with q only when it exists and message row r (OLD.)
 * was its first or last: removing any other message changes at most the count.
 * The row is marked (last = -1) while it waits to be rebuilt.
 */
const rebuildIfEdge = (p, q, r) => `
    UPDATE chat_heads SET last = -1 WHERE phone = ${p} AND peer = ${q} AND (first = ${r}.seq OR last = ${r}.seq);
    INSERT INTO chat_heads (phone, peer, first, last, unread)
      ${headOf(p, q, `EXISTS (SELECT 1 FROM chat_heads WHERE phone = ${p} AND peer = ${q} AND last = -1)`)}
      ON CONFLICT (phone, peer) DO UPDATE SET first = excluded.first, last = excluded.last, unread = excluded.unread;
    DELETE FROM chat_heads WHERE phone = ${p} AND peer = ${q} AND last = -1;`;

// The peer of message row r as reader p sees it (null when p is not a party who sees it).
const peerOf = (p, r) => `(SELECT CASE WHEN sender = ${p} THEN recipient
  WHEN recipient = ${p} AND withheld = 0 THEN sender END
  FROM messages WHERE id = ${r}.message_id AND group_id IS NULL)`;

export const kChatHeadsSchema = `
CREATE TABLE IF NOT EXISTS chat_heads (
  phone TEXT NOT NULL, peer TEXT NOT NULL, first INTEGER NOT NULL, last INTEGER NOT NULL, unread INTEGER NOT NULL,
  PRIMARY KEY (phone, peer)) WITHOUT ROWID;
-- Only for removing an account's rows on the peer side.
CREATE INDEX IF NOT EXISTS chat_heads_peer ON chat_heads(peer);

-- A new message is the newest of its chat for the sender and, unless withheld, the recipient.
-- It always lies after both clear marks: a mark is the highest seq at the time, and seq only grows.
CREATE TRIGGER IF NOT EXISTS chat_heads_insert AFTER INSERT ON messages
  WHEN NEW.group_id IS NULL AND NEW.recipient IS NOT NULL AND NEW.recipient <> NEW.sender
BEGIN
  INSERT INTO chat_heads (phone, peer, first, last, unread) VALUES (NEW.sender, NEW.recipient, NEW.seq, NEW.seq, 0)
    ON CONFLICT (phone, peer) DO UPDATE SET last = excluded.last;
  INSERT INTO chat_heads (phone, peer, first, last, unread)
    SELECT NEW.recipient, NEW.sender, NEW.seq, NEW.seq, ${unreadFlag('NEW')} WHERE NEW.withheld = 0
    ON CONFLICT (phone, peer) DO UPDATE SET last = excluded.last, unread = unread + excluded.unread;
END;
-- A message to oneself (the server refuses them; stored ones count): both sides share one
-- row, so it is rebuilt whenever one comes or goes.
CREATE TRIGGER IF NOT EXISTS chat_heads_insert_self AFTER INSERT ON messages
  WHEN NEW.group_id IS NULL AND NEW.recipient = NEW.sender
BEGIN ${rebuildSql('NEW.sender', 'NEW.sender')}
END;
CREATE TRIGGER IF NOT EXISTS chat_heads_delete_self AFTER DELETE ON messages
  WHEN OLD.group_id IS NULL AND OLD.recipient = OLD.sender
BEGIN ${rebuildSql('OLD.sender', 'OLD.sender')}
END;

-- Reading or deleting a message changes only its recipient's unread count.
CREATE TRIGGER IF NOT EXISTS chat_heads_status AFTER UPDATE OF status, deleted ON messages
  WHEN NEW.group_id IS NULL AND OLD.group_id IS NULL AND NEW.withheld = OLD.withheld AND NEW.seq = OLD.seq
    AND NEW.id = OLD.id AND NEW.sender = OLD.sender AND NEW.recipient IS OLD.recipient
    AND ${unreadFlag('NEW')} <> ${unreadFlag('OLD')}
BEGIN
  UPDATE chat_heads SET unread = unread + CASE WHEN ${unreadFlag('NEW')} THEN 1 ELSE -1 END
    WHERE phone = NEW.recipient AND peer = NEW.sender
      AND NEW.seq > ${clearMark('NEW.recipient', 'NEW.sender')}
      AND NOT EXISTS (SELECT 1 FROM hidden h WHERE h.phone = NEW.recipient AND h.message_id = NEW.id);
END;
-- Anything that moves a message between chats or readers rebuilds every row it touches.
CREATE TRIGGER IF NOT EXISTS chat_heads_move AFTER UPDATE OF withheld, seq, id, sender, recipient, group_id ON messages
  WHEN (NEW.group_id IS NULL OR OLD.group_id IS NULL) AND NOT (NEW.withheld = OLD.withheld AND NEW.seq = OLD.seq
    AND NEW.id = OLD.id AND NEW.sender = OLD.sender AND NEW.recipient IS OLD.recipient AND NEW.group_id IS OLD.group_id)
BEGIN ${rebuildSql('OLD.sender', 'OLD.recipient')} ${rebuildSql('OLD.recipient', 'OLD.sender')}
  ${rebuildSql('NEW.sender', 'NEW.recipient')} ${rebuildSql('NEW.recipient', 'NEW.sender')}
END;

-- Removing a message: its chat is rebuilt where it was an end, else its unread count drops.
-- Rows that are gone stay gone (an account's removal drops its rows first, so each of its
-- messages costs two lookups here).
CREATE TRIGGER IF NOT EXISTS chat_heads_delete AFTER DELETE ON messages
  WHEN OLD.group_id IS NULL AND OLD.recipient <> OLD.sender
    AND EXISTS (SELECT 1 FROM chat_heads WHERE phone = OLD.sender AND peer = OLD.recipient
      UNION ALL SELECT 1 FROM chat_heads WHERE phone = OLD.recipient AND peer = OLD.sender)
BEGIN ${rebuildIfEdge('OLD.sender', 'OLD.recipient', 'OLD')}
  UPDATE chat_heads SET unread = unread - 1
    WHERE phone = OLD.recipient AND peer = OLD.sender AND ${unreadFlag('OLD')}
      AND OLD.seq > ${clearMark('OLD.recipient', 'OLD.sender')}
      AND NOT EXISTS (SELECT 1 FROM hidden h WHERE h.phone = OLD.recipient AND h.message_id = OLD.id);
  ${rebuildIfEdge('OLD.recipient', 'OLD.sender', 'OLD')}
END;

-- Hiding (and un-hiding) a message rebuilds the hider's row with its peer.
CREATE TRIGGER IF NOT EXISTS chat_heads_hide AFTER INSERT ON hidden
BEGIN ${rebuildSql('NEW.phone', peerOf('NEW.phone', 'NEW'))}
END;
CREATE TRIGGER IF NOT EXISTS chat_heads_unhide AFTER DELETE ON hidden
BEGIN ${rebuildSql('OLD.phone', peerOf('OLD.phone', 'OLD'))}
END;

-- A one-to-one clear mark (its key is the peer's phone; groups use "g:<id>").
CREATE TRIGGER IF NOT EXISTS chat_heads_clear AFTER INSERT ON clears WHEN NEW.chat_key NOT LIKE 'g:%'
BEGIN ${rebuildSql('NEW.phone', 'NEW.chat_key')}
END;
CREATE TRIGGER IF NOT EXISTS chat_heads_reclear AFTER UPDATE ON clears WHEN NEW.chat_key NOT LIKE 'g:%'
BEGIN ${rebuildSql('NEW.phone', 'NEW.chat_key')}
END;
CREATE TRIGGER IF NOT EXISTS chat_heads_unclear AFTER DELETE ON clears WHEN OLD.chat_key NOT LIKE 'g:%'
BEGIN ${rebuildSql('OLD.phone', 'OLD.chat_key')}
END;
`;

/** Builds every row afresh from the stored messages (data folders made before the rows existed). */
export function rebuildChatHeads(db) {
  db.exec('DELETE FROM chat_heads');
  const pairs = db.prepare(`SELECT DISTINCT sender AS p, recipient AS q FROM messages WHERE group_id IS NULL
    UNION SELECT recipient, sender FROM messages WHERE group_id IS NULL AND withheld = 0`).all();
  const statements = rebuildSql('@p', '@q').split(';').map((s) => s.trim()).filter(Boolean).map((s) => db.prepare(s));
  for (const pair of pairs) for (const statement of statements) statement.run(pair);
}
