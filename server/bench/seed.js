// Seeds a server's database with one account and many chats and groups, written
// straight into SQLite (an afternoon of sign-ins and sends in a moment), for the
// benchmarks that need a long chat list.

/// Fills ctx (createServer's) with `chats` one-to-one chats of `perChat` messages each
/// and `groups` groups of `perGroup` messages each; returns my phone, a session token
/// for it and the number of messages written. With `longChat` and `longGroup`, the chat
/// with the first peer and the first group also hold that many older messages of mixed
/// lengths (the group's from me and three members), and end with a message of mine each:
/// that chat is then the top row of my chat list and that group the second.
export function seed(ctx, { chats, perChat, groups, perGroup, longChat = 0, longGroup = 0 }) {
  const { db } = ctx;
  const { users, sessions } = ctx.stores;
  const me = '491700000000';
  const peer = (i) => `4917${String(i + 1).padStart(8, '0')}`;
  const at = Date.now() - 1e9;
  let n = 0;
  const insert = db.prepare(`INSERT INTO messages (id, sender, recipient, group_id, sender_name, text, time, status)
    VALUES (?, ?, ?, ?, ?, ?, ?, ?)`);
  const member = db.prepare('INSERT INTO members (group_id, phone, role, joined) VALUES (?, ?, ?, ?)');
  const group = db.prepare('INSERT INTO groups (id, name, photo, creator, created) VALUES (?, ?, NULL, ?, ?)');
  db.transaction(() => {
    users.create(me, 'Me');
    for (let i = 0; i < chats; i++) {
      users.create(peer(i), `Peer ${i}`);
      // Histories interleave, as real ones do: message k of every chat, then k + 1.
    }
    // A long history's texts: mostly a line, now and then a paragraph.
    const textOf = (k) => (k % 7 === 3 ? `message ${k}: ${'a longer line of text that wraps '.repeat(4)}` : `message ${k}`);
    for (let k = 0; k < longChat; k++) {
      const mine = k % 3 !== 0;
      insert.run(`m${n++}`, mine ? me : peer(0), mine ? peer(0) : me, null, null, textOf(k), at + n, 'read');
    }
    for (let k = 0; k < perChat; k++) {
      for (let i = 0; i < chats; i++) {
        const mine = (i + k) % 2 === 0;
        // Everything but the last two rounds has been read.
        insert.run(`m${n++}`, mine ? me : peer(i), mine ? peer(i) : me, null, null, `text ${k} of chat ${i}`,
          at + n, k < perChat - 2 ? 'read' : 'delivered');
      }
    }
    for (let g = 0; g < groups; g++) {
      group.run(`g${g}`, `Group ${g}`, me, at + g);
      member.run(`g${g}`, me, 'admin', at);
      for (let j = 0; j < 8; j++) member.run(`g${g}`, peer((g * 8 + j) % chats), 'member', at);
    }
    const readUpTo = db.prepare('INSERT INTO group_reads (phone, group_id, seq) VALUES (?, ?, ?)');
    if (groups > 0) {
      for (let k = 0; k < longGroup; k++) {
        const from = k % 4 === 0 ? me : peer((k % 4) - 1);
        insert.run(`m${n++}`, from, null, 'g0', from === me ? 'Me' : 'Peer', textOf(k), at + n, null);
      }
    }
    for (let k = 0; k < perGroup; k++) {
      for (let g = 0; g < groups; g++) {
        const from = k % 3 === 0 ? me : peer((g * 8 + (k % 8)) % chats);
        insert.run(`m${n++}`, from, null, `g${g}`, from === me ? 'Me' : 'Peer', `group text ${k}`, at + n, null);
      }
      // Everything but the last two rounds has been read.
      if (k === perGroup - 3) for (let g = 0; g < groups; g++) readUpTo.run(me, `g${g}`, n);
    }
    if (longGroup > 0 && groups > 0) insert.run(`m${n++}`, me, null, 'g0', 'Me', 'the newest in the group', at + n, null);
    if (longChat > 0) insert.run(`m${n++}`, me, peer(0), null, null, 'the newest in the chat', at + n, 'delivered');
  })();
  return { me, token: sessions.issue(me), messages: n };
}
