// Who is connected: sockets per account, emitting to accounts, presence.
// A user is online while at least one of their sockets is connected.

export class Hub {
  constructor(ctx) {
    this.ctx = ctx;
    this.io = null;
    /** phone -> Set of sockets */
    this.byPhone = new Map();
  }

  attach(io) {
    this.io = io;
  }

  static room(phone) {
    return `u:${phone}`;
  }

  socketsOf(phone) {
    return [...(this.byPhone.get(phone) || [])];
  }

  isOnline(phone) {
    return (this.byPhone.get(phone)?.size || 0) > 0;
  }

  /** Emits to every socket of every phone given (each socket once). */
  emitTo(phones, event, payload) {
    if (!this.io) return;
    const list = Array.isArray(phones) ? phones : [phones];
    if (list.length === 0) return;
    this.io.to(list.map((p) => Hub.room(p))).emit(event, payload);
  }

  /** Adds a socket; returns true when it is the account's first one. */
  add(socket) {
    const phone = socket.data.phone;
    let set = this.byPhone.get(phone);
    if (!set) {
      set = new Set();
      this.byPhone.set(phone, set);
    }
    set.add(socket);
    socket.join(Hub.room(phone));
    return set.size === 1;
  }

  /** Removes a socket; returns true when it was the account's last one. */
  remove(socket) {
    const phone = socket.data.phone;
    const set = this.byPhone.get(phone);
    if (!set || !set.delete(socket)) return false;
    if (set.size === 0) {
      this.byPhone.delete(phone);
      return true;
    }
    return false;
  }

  /**
   * Users who may see phone's presence and status posts: those phone has sent a
   * one-to-one message to, minus blocks either way. A message from a stranger does
   * not make them my audience; my answer does.
   */
  audienceOf(phone) {
    const { messages, blocks } = this.ctx.stores;
    return messages.recipientsOf(phone).filter((p) => p !== phone && !blocks.between(phone, p));
  }

  /** The other way round: users whose presence and status posts viewer may see. */
  watchedBy(viewer) {
    const { messages, blocks } = this.ctx.stores;
    return messages.sendersTo(viewer).filter((p) => p !== viewer && !blocks.between(viewer, p));
  }

  /** owner's presence and status posts reach viewer. */
  sees(viewer, owner) {
    const { messages, blocks } = this.ctx.stores;
    return viewer === owner || (messages.hasSent(owner, viewer) && !blocks.between(viewer, owner));
  }

  /** One-to-one conversation partners either way, minus blocks (profile changes). */
  partnersOf(phone) {
    const { messages, blocks } = this.ctx.stores;
    return messages.partnersOf(phone).filter((p) => p !== phone && !blocks.between(phone, p));
  }

  /** Group co-members of phone (every group they share). */
  coMembersOf(phone) {
    return this.ctx.stores.groups.coMembersOf(phone);
  }

  announcePresence(phone, online) {
    this.emitTo(this.audienceOf(phone), 'presence', { phone, online });
  }

  /**
   * Ends the sockets authenticated with tokenHash (or all of phone's when
   * tokenHash is null). The transport is closed rather than the namespace, so
   * the client reconnects at once and meets the "unauthorized" refusal.
   */
  dropSessions(phone, tokenHash) {
    for (const socket of this.socketsOf(phone)) {
      if (tokenHash === null || socket.data.tokenHash === tokenHash) {
        socket.data.revoked = true;
        socket.conn.close();
      }
    }
  }
}
