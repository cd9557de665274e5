// Membership changes shared by the group routes and account deletion.

/**
 * Takes phone out of a group: out of its call, admin succession, and the
 * events to the leaver and to the members who stay.
 */
export function leaveGroup(ctx, groupId, phone) {
  const { hub } = ctx;
  const { groups, messages } = ctx.stores;
  ctx.groupCalls.leaveGroup(groupId, phone);
  const outcome = groups.removeMember(groupId, phone);
  hub.emitTo(phone, 'group_removed', { id: groupId });
  if (outcome === 'deleted') {
    messages.removeGroup(groupId);
    return;
  }
  hub.emitTo(groups.memberPhones(groupId), 'group_updated', { id: groupId });
}
