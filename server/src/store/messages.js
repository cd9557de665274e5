// One-to-one and group messages, per-user hiding and clear marks. Message ids
// are unique across both kinds ("/message/hide" serves both).
import { newId } from '../ids.js';
import { kDeletedText, previewOf } from '../message_kinds.js';

const kColumns = `seq, id, sender, recipient, group_id, sender_name, text, time, status, reply_to, reply_from,
  reply_name, reply_text, deleted, del_mark, once_opened, withheld, cid`;

export class MessageStore {
  constructor(db, now, users) {
    this.db = db;
    this.now = now;
    this.users = users;
    this.q = {
      get: db.prepare(`SELECT ${kColumns} FROM messages WHERE id = ?`),
      insert: db.prepare(`INSERT INTO messages (id, sender, recipient, group_id, sender_name, text, time, status,
        reply_to, reply_from, reply_name, reply_text, withheld, cid)
        VALUES (@id, @sender, @recipient, @groupId, @senderName, @text, @time, @status,
        @replyTo, @replyFrom, @replyName, @replyText, @withheld, @cid)`),
      byCid: db.prepare(`SELECT ${kColumns} FROM messages WHERE sender = ? AND cid = ?`),
      conversation: db.prepare(`SELECT ${kColumns} FROM messages WHERE group_id IS NULL
        AND ((sender = @me AND recipient = @peer) OR (sender = @peer AND recipient = @me AND withheld = 0))
        AND seq > @after
        AND id NOT IN (SELECT message_id FROM hidden WHERE phone = @me) ORDER BY seq`),
      groupHistory: db.prepare(`SELECT ${kColumns} FROM messages WHERE group_id = @groupId AND seq > @after
        AND id NOT IN (SELECT message_id FROM hidden WHERE phone = @me) ORDER BY seq`),
      // The newest @limit before @before, newest first (the caller turns them round).
      conversationPage: db.prepare(`SELECT ${kColumns} FROM messages WHERE group_id IS NULL
        AND ((sender = @me AND recipient = @peer) OR (sender = @peer AND recipient = @me AND withheld = 0))
        AND seq > @after AND seq < @before
        AND id NOT IN (SELECT message_id FROM hidden WHERE phone = @me) ORDER BY seq DESC LIMIT @limit`),
      groupHistoryPage: db.prepare(`SELECT ${kColumns} FROM messages WHERE group_id = @groupId AND seq > @after
        AND seq < @before AND id NOT IN (SELECT message_id FROM hidden WHERE phone = @me)
        ORDER BY seq DESC LIMIT @limit`),
      seqOf: db.prepare('SELECT seq FROM messages WHERE id = ?'),
      markRead: db.prepare(`UPDATE messages SET status = 'read' WHERE group_id IS NULL AND sender = ?
        AND recipient = ? AND withheld = 0 AND status <> 'read'`),
      undeliveredSenders: db.prepare(`SELECT DISTINCT sender FROM messages WHERE group_id IS NULL
        AND recipient = ? AND withheld = 0 AND status = 'sent'`),
      markDelivered: db.prepare(`UPDATE messages SET status = 'delivered' WHERE group_id IS NULL
        AND recipient = ? AND withheld = 0 AND status = 'sent'`),
      setDeleted: db.prepare(`UPDATE messages SET deleted = 1, text = '', reply_to = NULL, reply_from = NULL,
        reply_name = NULL, reply_text = NULL WHERE id = ?`),
      repliesDeleted: db.prepare('UPDATE messages SET reply_text = ? WHERE reply_to = ?'),
      setDelMark: db.prepare('UPDATE messages SET del_mark = 1 WHERE id = ?'),
      setOnceOpened: db.prepare('UPDATE messages SET once_opened = 1 WHERE id = ? AND once_opened = 0'),
      hide: db.prepare('INSERT OR IGNORE INTO hidden (phone, message_id) VALUES (?, ?)'),
      maxSeq: db.prepare('SELECT COALESCE(MAX(seq), 0) AS seq FROM messages'),
      clearGet: db.prepare('SELECT seq FROM clears WHERE phone = ? AND chat_key = ?'),
      clearSet: db.prepare(`INSERT INTO clears (phone, chat_key, seq) VALUES (?, ?, ?)
        ON CONFLICT (phone, chat_key) DO UPDATE SET seq = excluded.seq`),
      partners: db.prepare(`SELECT DISTINCT CASE WHEN sender = @me THEN recipient ELSE sender END AS peer
        FROM messages WHERE group_id IS NULL AND (sender = @me OR recipient = @me)`),
      recipients: db.prepare(`SELECT DISTINCT recipient AS peer FROM messages
        WHERE group_id IS NULL AND sender = @me`),
      senders: db.prepare(`SELECT DISTINCT sender AS peer FROM messages
        WHERE group_id IS NULL AND recipient = @me`),
      hasSent: db.prepare(`SELECT 1 FROM messages WHERE group_id IS NULL AND sender = @from AND recipient = @to
        LIMIT 1`),
      hasConversation: db.prepare(`SELECT 1 FROM messages WHERE group_id IS NULL
        AND ((sender = @a AND recipient = @b) OR (sender = @b AND recipient = @a)) LIMIT 1`),
      removeUserHeads: db.prepare('DELETE FROM chat_heads WHERE phone = ? OR peer = ?'),
      removeUserDirect: db.prepare('DELETE FROM messages WHERE group_id IS NULL AND (sender = ? OR recipient = ?)'),
      removeUserGroup: db.prepare('DELETE FROM messages WHERE group_id IS NOT NULL AND sender = ?'),
      removeUserMarks: db.prepare('DELETE FROM hidden WHERE phone = ?'),
      removeUserClears: db.prepare('DELETE FROM clears WHERE phone = ?'),
      removeGroup: db.prepare('DELETE FROM messages WHERE group_id = ?'),
      textsOfUser: db.prepare('SELECT text FROM messages WHERE sender = ? OR recipient = ?'),
    };
  }

  get(id) {
    return this.q.get.get(id) || null;
  }

  /** The message sender stored under their own id cid, or null. Kept as long as the message. */
  bySenderCid(sender, cid) {
    return this.q.byCid.get(sender, cid) || null;
  }

  /** Fills the answered message's sender, name and preview, or drops the reply. */
  replyFields(replyTo, belongs) {
    const none = { replyTo: null, replyFrom: null, replyName: null, replyText: null };
    if (typeof replyTo !== 'string' || !replyTo) return none;
    const target = this.get(replyTo);
    if (!target || !belongs(target)) return none;
    return {
      replyTo: target.id,
      replyFrom: target.sender,
      replyName: target.group_id ? (target.sender_name || this.users.nameOf(target.sender))
        : this.users.nameOf(target.sender),
      replyText: target.deleted ? kDeletedText : previewOf(target.text),
    };
  }

  /** Stores a one-to-one message. withheld: stored for the sender only (blocks). */
  insertDirect({ sender, recipient, text, replyTo, status, withheld, cid = null }) {
    const reply = this.replyFields(replyTo, (m) => !m.group_id && this.isVisibleDirect(m, sender)
      && (m.sender === recipient || m.recipient === recipient));
    const id = newId('m');
    this.q.insert.run({
      id, sender, recipient, groupId: null, senderName: null, text, time: this.now(), status,
      ...reply, withheld: withheld ? 1 : 0, cid,
    });
    return this.get(id);
  }

  insertGroup({ sender, groupId, text, replyTo, senderName, cid = null }) {
    const reply = this.replyFields(replyTo, (m) => m.group_id === groupId);
    const id = newId('m');
    this.q.insert.run({
      id, sender, recipient: null, groupId, senderName, text, time: this.now(), status: null,
      ...reply, withheld: 0, cid,
    });
    return this.get(id);
  }

  isVisibleDirect(row, me) {
    return row.sender === me || (row.recipient === me && !row.withheld);
  }

  /** Whether phone takes part in the message (sender/recipient or, for groups, isMember). */
  isParty(row, phone, isMember) {
    if (row.group_id) return isMember(row.group_id, phone);
    return this.isVisibleDirect(row, phone);
  }

  /** The ChatMessage record as clients read it. */
  toJson(row) {
    const out = { id: row.id, from: row.sender };
    if (row.group_id) {
      out.groupId = row.group_id;
      out.senderName = row.sender_name || row.sender;
    } else {
      out.to = row.recipient;
    }
    out.text = row.text;
    out.time = row.time;
    if (!row.group_id) out.status = row.status || 'sent';
    if (row.reply_to) {
      out.replyTo = row.reply_to;
      out.replyFrom = row.reply_from;
      out.replyName = row.reply_name;
      out.replyText = row.reply_text;
    }
    if (row.deleted) out.deleted = 1;
    if (row.del_mark) out.delMark = 1;
    if (row.once_opened) out.onceOpened = 1;
    if (row.cid) out.cid = row.cid;
    return out;
  }

  clearMark(phone, chatKey) {
    const row = this.q.clearGet.get(phone, chatKey);
    return row ? row.seq : 0;
  }

  /** Hides every current message of a chat for phone only. */
  clear(phone, chatKey) {
    this.q.clearSet.run(phone, chatKey, this.q.maxSeq.get().seq);
  }

  /**
   * The visible messages of a conversation, oldest first: all of them, or with page
   * ({ before, limit }) the newest limit older than the message before (or than none).
   */
  conversation(me, peer, page = null) {
    const after = this.clearMark(me, peer);
    if (!page) return this.q.conversation.all({ me, peer, after });
    return this.q.conversationPage.all({ me, peer, after, ...this.bounds(page) }).reverse();
  }

  groupHistory(me, groupId, page = null) {
    const after = this.clearMark(me, `g:${groupId}`);
    if (!page) return this.q.groupHistory.all({ me, groupId, after });
    return this.q.groupHistoryPage.all({ me, groupId, after, ...this.bounds(page) }).reverse();
  }

  /** A page's limits as sequence numbers; a before that names no message has nothing before it. */
  bounds({ before, limit }) {
    const row = before ? this.q.seqOf.get(before) : null;
    return { before: before ? (row ? row.seq : 0) : Number.MAX_SAFE_INTEGER, limit: limit ?? -1 };
  }

  /** Marks other's messages to me as read; returns the number changed. */
  markRead(me, other) {
    return this.q.markRead.run(other, me).changes;
  }

  /** Marks everything waiting for recipient as delivered; returns the senders affected. */
  markDeliveredFor(recipient) {
    const senders = this.q.undeliveredSenders.all(recipient).map((r) => r.sender);
    if (senders.length) this.q.markDelivered.run(recipient);
    return senders;
  }

  /** Deletes for everyone: text cleared, reply dropped, answers show the deleted line. */
  deleteForEveryone(id) {
    this.db.transaction(() => {
      this.q.setDeleted.run(id);
      this.q.repliesDeleted.run(kDeletedText, id);
    })();
  }

  setDelMark(id) {
    this.q.setDelMark.run(id);
  }

  /** Returns true only for the first opening. */
  setOnceOpened(id) {
    return this.q.setOnceOpened.run(id).changes > 0;
  }

  hide(phone, id) {
    this.q.hide.run(phone, id);
  }

  /** Phones that have a one-to-one conversation with phone. */
  partnersOf(me) {
    return this.q.partners.all({ me }).map((r) => r.peer);
  }

  hasConversation(a, b) {
    return !!this.q.hasConversation.get({ a, b });
  }

  /** Phones that me has sent a one-to-one message to. */
  recipientsOf(me) {
    return this.q.recipients.all({ me }).map((r) => r.peer);
  }

  /** Phones that have sent me a one-to-one message. */
  sendersTo(me) {
    return this.q.senders.all({ me }).map((r) => r.peer);
  }

  /** from has sent to at least one one-to-one message. */
  hasSent(from, to) {
    return !!this.q.hasSent.get({ from, to });
  }

  textsOfUser(phone) {
    return this.q.textsOfUser.all(phone, phone).map((r) => r.text);
  }

  removeUser(phone) {
    // The chat rows go first: with them gone, deleting each message costs no rebuild.
    this.q.removeUserHeads.run(phone, phone);
    this.q.removeUserDirect.run(phone, phone);
    this.q.removeUserGroup.run(phone);
    this.q.removeUserMarks.run(phone);
    this.q.removeUserClears.run(phone);
  }

  removeGroup(groupId) {
    this.q.removeGroup.run(groupId);
  }
}
