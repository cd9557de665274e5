// "status_updated" notices: the payload is not read by clients, it only
// tells them to reload their status lists.
export class StatusEvents {
  constructor(ctx) {
    this.ctx = ctx;
  }

  /** A post of phone appeared or went: its audience and own sockets reload. */
  postsChanged(phone) {
    this.ctx.hub.emitTo([phone, ...this.ctx.hub.audienceOf(phone)], 'status_updated', { phone });
  }

  /** Visibility between two users changed (block/unblock). */
  changedBetween(a, b) {
    this.ctx.hub.emitTo([a, b], 'status_updated', { phone: a });
  }

  /** The owner gained a viewer. */
  viewed(owner) {
    this.ctx.hub.emitTo(owner, 'status_updated', { phone: owner });
  }
}
