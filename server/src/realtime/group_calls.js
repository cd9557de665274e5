// The group call relay: a mesh of at most four participants per group, one
// socket per account. The server keeps who is in each group's call and
// relays signalling only between participants of the same call.
import { isId, isPhone } from '../http_util.js';
import { guarded, isRelayableSignal } from './signal.js';

export const kMaxParticipants = 4;
const kCouldNotJoin = 'Could not join the call';
const kBusy = 'Another call is in progress';

export class GroupCallRelay {
  constructor(ctx) {
    this.ctx = ctx;
    /** groupId -> {video, participants: Map phone -> {socket, name}} */
    this.calls = new Map();
  }

  isInCall(phone) {
    for (const call of this.calls.values()) if (call.participants.has(phone)) return true;
    return false;
  }

  register(socket) {
    const me = socket.data.phone;
    const on = (name, fn) => socket.on(name, guarded(this.ctx.log, me, name, fn));
    on('gcall_status', (p) => this.status(socket, p));
    on('gcall_start', (p) => this.start(socket, p));
    on('gcall_join', (p) => this.join(socket, p));
    on('gcall_signal', (p) => this.signal(socket, p));
    on('gcall_leave', (p) => this.leave(socket, p));
  }

  stateOf(groupId) {
    const call = this.calls.get(groupId);
    return call
      ? { groupId, active: true, video: call.video, count: call.participants.size }
      : { groupId, active: false, video: false, count: 0 };
  }

  isMember(groupId, phone) {
    return isId(groupId) && this.ctx.stores.groups.isMember(groupId, phone);
  }

  status(socket, { groupId }) {
    if (!isId(groupId)) return;
    const member = this.isMember(groupId, socket.data.phone);
    socket.emit('gcall_state', member ? this.stateOf(groupId) : { groupId, active: false, video: false, count: 0 });
  }

  announceState(groupId) {
    this.ctx.hub.emitTo(this.ctx.stores.groups.memberPhones(groupId), 'gcall_state', this.stateOf(groupId));
  }

  /** Common refusals of start and join; returns the error text or null. */
  refusal(socket, groupId) {
    const me = socket.data.phone;
    if (!this.isMember(groupId, me)) return kCouldNotJoin;
    if (this.isInCall(me) || this.ctx.calls.isBusy(me)) return kBusy;
    return null;
  }

  start(socket, { groupId, video }) {
    const error = this.refusal(socket, groupId);
    if (error) {
      socket.emit('gcall_error', { message: error });
      return;
    }
    // Two members starting at once: the later one joins the running call.
    if (this.calls.has(groupId)) {
      this.join(socket, { groupId });
      return;
    }
    const me = socket.data.phone;
    const call = { video: video === true, participants: new Map() };
    call.participants.set(me, { socket, name: this.ctx.stores.users.nameOf(me) });
    this.calls.set(groupId, call);
    socket.emit('gcall_joined', { groupId, video: call.video, peers: [] });
    this.announceState(groupId);
  }

  join(socket, { groupId }) {
    const error = this.refusal(socket, groupId);
    const call = error ? null : this.calls.get(groupId);
    if (error || !call) {
      socket.emit('gcall_error', { message: error || kCouldNotJoin });
      return;
    }
    if (call.participants.size >= kMaxParticipants) {
      socket.emit('gcall_error', { message: `Maximum ${kMaxParticipants} people in a call` });
      return;
    }
    const me = socket.data.phone;
    const name = this.ctx.stores.users.nameOf(me);
    const peers = [...call.participants].map(([phone, p]) => ({ phone, name: p.name }));
    socket.emit('gcall_joined', { groupId, video: call.video, peers });
    for (const p of call.participants.values()) p.socket.emit('gcall_peer_joined', { groupId, phone: me, name });
    call.participants.set(me, { socket, name });
    this.announceState(groupId);
  }

  signal(socket, { groupId, to, data }) {
    const call = isId(groupId) ? this.calls.get(groupId) : null;
    if (!call || !isPhone(to) || !isRelayableSignal(data)) return;
    const me = socket.data.phone;
    const sender = call.participants.get(me);
    const target = call.participants.get(to);
    if (!sender || sender.socket !== socket || !target || to === me) return;
    target.socket.emit('gcall_signal', { groupId, from: me, data });
  }

  leave(socket, { groupId }) {
    const call = isId(groupId) ? this.calls.get(groupId) : null;
    const me = socket.data.phone;
    if (!call || call.participants.get(me)?.socket !== socket) return;
    this.removeParticipant(groupId, me);
  }

  removeParticipant(groupId, phone) {
    const call = this.calls.get(groupId);
    if (!call || !call.participants.delete(phone)) return;
    for (const p of call.participants.values()) p.socket.emit('gcall_peer_left', { groupId, phone });
    if (call.participants.size === 0) this.calls.delete(groupId);
    this.announceState(groupId);
  }

  socketGone(socket) {
    for (const [groupId, call] of [...this.calls]) {
      const p = call.participants.get(socket.data.phone);
      if (p && p.socket === socket) this.removeParticipant(groupId, socket.data.phone);
    }
  }

  /** The member left or was removed from the group (call state goes to who remains). */
  leaveGroup(groupId, phone) {
    this.removeParticipant(groupId, phone);
  }

  /** The account is going: out of every call. */
  dropUser(phone) {
    for (const groupId of [...this.calls.keys()]) this.removeParticipant(groupId, phone);
  }
}
