// Chat events from clients: one-to-one and group messages, typing, app state.
// The sender is always the socket's account; any "from" in a payload is ignored.
import { RateLimiter } from '../rate_limit.js';
import { guarded } from './signal.js';
import { isId, isPhone } from '../http_util.js';
import { isLoopback } from '../routes/auth.js';
import { onceKindOf, refusalOfClientText, storedNameOf } from '../message_kinds.js';

export function registerChatEvents(ctx, socket) {
  const { hub, log, now } = ctx;
  const { users, messages, groups, blocks, uploads } = ctx.stores;
  const me = socket.data.phone;
  // Broadcasts send ~7 messages a second; typing is one event per keystroke.
  // Development mode exempts loopback sockets, as it does for REST: local
  // tools and suites fill chats quickly.
  const exempt = (ctx.options.exemptLoopback ?? ctx.options.dev) && isLoopback(socket.handshake.address);
  const sendLimit = new RateLimiter(now, 30, 2_000);
  const typingLimit = new RateLimiter(now, 10, 2_000);
  const sends = { hit: (key) => exempt || sendLimit.hit(key) };
  const typing = { hit: (key) => exempt || typingLimit.hit(key) };

  const guard = (name, fn) => guarded(log, me, name, fn);

  socket.on('app_state', guard('app_state', (payload) => {
    if (typeof payload.foreground === 'boolean') socket.data.foreground = payload.foreground;
  }));

  // Both sends answer an acknowledgement when one is asked for: {"ok": the stored record}
  // or {"error": why it was refused}. A "cid" (the sender's own id of the message) makes a
  // send idempotent: the same (sender, cid) again stores and delivers nothing and answers
  // the first record, so a client may send again whatever it never heard back about.
  // Without an acknowledgement or a cid both behave as they always have.
  const cidOf = (payload) => {
    if (payload.cid === undefined) return { cid: null };
    return isId(payload.cid) ? { cid: payload.cid } : { error: 'invalid cid' };
  };

  // Both sends begin alike: a message stored already under (me, cid) is answered with its
  // first record before any limit (sending it again costs nothing); a new one counts
  // against the rate limit, then store(payload, cid, answer) checks and stores it.
  const onSend = (event, store) => socket.on(event, guard(event, (payload, ack) => {
    const answer = (result) => ack?.(result);
    const { cid, error } = cidOf(payload);
    if (error) return answer({ error });
    const first = cid && messages.bySenderCid(me, cid);
    if (first) return answer({ ok: messages.toJson(first) });
    if (!sends.hit('m')) return answer({ error: 'rate limit' });
    return store(payload, cid, answer);
  }));

  onSend('send_message', (payload, cid, answer) => {
    const { to, text } = payload;
    if (!isPhone(to) || to === me || !users.exists(to)) return answer({ error: 'unknown recipient' });
    const refused = refusalOfClientText(text, { group: false });
    if (refused) return answer({ error: `refused text: ${refused}` });
    const once = onceKindOf(text);
    const file = storedNameOf(text);
    if (file && !once && !uploads.isUsable(file)) return answer({ error: 'unusable file' });
    // Only the sender's own, unused upload can become one-time media.
    if (once && !uploads.canBindOnce(file, me)) return answer({ error: 'unusable file' });
    // A block either way: the sender keeps their copy, the peer never sees it.
    const withheld = blocks.between(me, to);
    const online = !withheld && hub.isOnline(to);
    // My first message makes them my audience: from now on my presence reaches them, and
    // now is when they learn that I am online.
    const newAudience = !withheld && !messages.hasSent(me, to);
    const row = messages.insertDirect({
      sender: me, recipient: to, text, replyTo: payload.replyTo,
      status: online ? 'delivered' : 'sent', withheld, cid,
    });
    if (once) uploads.bindOnce(file, me, row.id);
    const record = messages.toJson(row);
    // Order matters: the acknowledgement and the echo reach the sender before any status
    // about the message.
    answer({ ok: record });
    if (!withheld) hub.emitTo(to, 'new_message', record);
    if (newAudience) hub.emitTo(to, 'presence', { phone: me, online: true });
    hub.emitTo(me, 'message_sent', record);
    if (online) hub.emitTo(me, 'messages_status', { by: to, status: 'delivered' });
  });

  onSend('send_group_message', (payload, cid, answer) => {
    const { groupId, text } = payload;
    if (!isId(groupId) || !groups.isMember(groupId, me)) return answer({ error: 'not a member' });
    const refused = refusalOfClientText(text, { group: true });
    if (refused) return answer({ error: `refused text: ${refused}` });
    const file = storedNameOf(text);
    if (file && !uploads.isUsable(file)) return answer({ error: 'unusable file' });
    const row = messages.insertGroup({
      sender: me, groupId, text, replyTo: payload.replyTo, senderName: users.nameOf(me), cid,
    });
    const record = messages.toJson(row);
    answer({ ok: record });
    hub.emitTo(groups.memberPhones(groupId), 'new_group_message', record);
  });

  socket.on('typing', guard('typing', (payload) => {
    if (!typing.hit('t')) return;
    const { to } = payload;
    if (!isPhone(to) || to === me || blocks.between(me, to)) return;
    // Only someone I already talk with learns that I type: a one-to-one
    // history either way, or a group we are both in.
    if (!messages.hasConversation(me, to) && !groups.shareGroup(me, to)) return;
    hub.emitTo(to, 'typing', { from: me });
  }));
}
