// The one-to-one call relay. A call binds the caller's inviting socket and,
// once one device of the callee answers, that device's socket: everything
// after the answer flows only between those two sockets, and the callee's
// other devices stop ringing.
import { isPhone } from '../http_util.js';
import { guarded, isRelayableSignal } from './signal.js';

export class CallRelay {
  constructor(ctx) {
    this.ctx = ctx;
    this.ringMs = ctx.options.timings?.ringMs ?? 60_000;
    /** phone -> call (each account takes part in at most one call) */
    this.byPhone = new Map();
  }

  isBusy(phone) {
    return this.byPhone.has(phone);
  }

  register(socket) {
    const me = socket.data.phone;
    const on = (name, fn) => socket.on(name, guarded(this.ctx.log, me, name, fn));
    on('call_invite', (p) => this.invite(socket, p));
    on('call_accept', (p) => this.accept(socket, p));
    on('call_reject', (p) => this.reject(socket, p));
    on('call_end', (p) => this.end(socket, p));
    on('call_signal', (p) => this.signal(socket, p));
  }

  /** The call between the socket's account and `to`, or null. */
  callWith(me, to) {
    const call = this.byPhone.get(me);
    if (!call || !isPhone(to)) return null;
    return (call.caller === me && call.callee === to) || (call.callee === me && call.caller === to) ? call : null;
  }

  invite(socket, { to, video }) {
    const { hub } = this.ctx;
    const { users, blocks } = this.ctx.stores;
    const me = socket.data.phone;
    const unavailable = (reason) => socket.emit('call_unavailable', { reason });
    // An earlier call of the caller is over once they place a new one.
    const previous = this.byPhone.get(me);
    if (previous) this.finish(previous, me);
    // Blocks, unknown numbers and self-calls all read as "offline": nothing is revealed.
    if (!isPhone(to) || to === me || !users.exists(to) || blocks.between(me, to) || !hub.isOnline(to)) {
      unavailable('offline');
      return;
    }
    if (this.isBusy(to) || this.ctx.groupCalls.isInCall(to)) {
      unavailable('busy');
      return;
    }
    const call = {
      caller: me, callerSocket: socket, callee: to, calleeSocket: null, state: 'ringing', video: video === true,
    };
    call.timer = setTimeout(() => this.finish(call, null), this.ringMs);
    call.timer.unref?.();
    this.byPhone.set(me, call);
    this.byPhone.set(to, call);
    hub.emitTo(to, 'call_incoming', { from: me, name: users.nameOf(me), video: call.video });
  }

  accept(socket, { to }) {
    const me = socket.data.phone;
    const call = this.callWith(me, to);
    if (!call || call.callee !== me || call.state !== 'ringing') return;
    call.state = 'active';
    call.calleeSocket = socket;
    clearTimeout(call.timer);
    call.callerSocket.emit('call_accepted', { from: me });
    this.stopOtherRings(call, socket);
  }

  reject(socket, { to }) {
    const me = socket.data.phone;
    const call = this.callWith(me, to);
    if (!call || call.callee !== me || call.state !== 'ringing') return;
    call.callerSocket.emit('call_rejected', { from: me });
    this.stopOtherRings(call, socket);
    this.forget(call);
  }

  end(socket, { to }) {
    const me = socket.data.phone;
    const call = this.callWith(me, to);
    if (!call || !this.isCallSocket(call, socket)) return;
    this.finish(call, me);
  }

  signal(socket, { to, data }) {
    const me = socket.data.phone;
    const call = this.callWith(me, to);
    if (!call || call.state !== 'active' || !this.isCallSocket(call, socket) || !isRelayableSignal(data)) return;
    const target = me === call.caller ? call.calleeSocket : call.callerSocket;
    target.emit('call_signal', { from: me, data });
  }

  /** The caller's inviting socket, or the callee's answering one (any device while ringing). */
  isCallSocket(call, socket) {
    if (socket.data.phone === call.caller) return socket === call.callerSocket;
    return call.calleeSocket ? socket === call.calleeSocket : true;
  }

  stopOtherRings(call, answering) {
    for (const s of this.ctx.hub.socketsOf(call.callee)) {
      if (s !== answering) s.emit('call_ended', { from: call.caller });
    }
  }

  /** Ends a call; `by` is the party that hung up (null: nobody answered in time). */
  finish(call, by) {
    this.forget(call);
    const toCallee = (payload) => {
      if (call.calleeSocket) call.calleeSocket.emit('call_ended', payload);
      else this.ctx.hub.emitTo(call.callee, 'call_ended', payload);
    };
    if (by === call.caller) toCallee({ from: call.caller });
    else if (by === call.callee) call.callerSocket.emit('call_ended', { from: call.callee });
    else {
      toCallee({ from: call.caller });
      call.callerSocket.emit('call_ended', { from: call.callee });
    }
  }

  forget(call) {
    clearTimeout(call.timer);
    if (this.byPhone.get(call.caller) === call) this.byPhone.delete(call.caller);
    if (this.byPhone.get(call.callee) === call) this.byPhone.delete(call.callee);
  }

  /** A socket went away: its calls end, the other party is told. */
  socketGone(socket) {
    const me = socket.data.phone;
    const call = this.byPhone.get(me);
    if (!call) return;
    if (me === call.caller && socket === call.callerSocket) this.finish(call, me);
    else if (me === call.callee && socket === call.calleeSocket) this.finish(call, me);
    else if (me === call.callee && !call.calleeSocket
      && this.ctx.hub.socketsOf(me).every((s) => s === socket)) this.finish(call, me);
  }

  dropUser(phone) {
    const call = this.byPhone.get(phone);
    if (call) this.finish(call, phone);
  }

  stop() {
    for (const call of new Set(this.byPhone.values())) clearTimeout(call.timer);
    this.byPhone.clear();
  }
}
