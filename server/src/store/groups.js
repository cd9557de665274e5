// Groups and their members. Members are kept in joining order (the creator first).
import { newId } from '../ids.js';

export class GroupStore {
  constructor(db, now) {
    this.db = db;
    this.now = now;
    this.q = {
      get: db.prepare('SELECT id, name, photo, creator, created FROM groups WHERE id = ?'),
      insert: db.prepare('INSERT INTO groups (id, name, photo, creator, created) VALUES (?, ?, NULL, ?, ?)'),
      setName: db.prepare('UPDATE groups SET name = ? WHERE id = ?'),
      setPhoto: db.prepare('UPDATE groups SET photo = ? WHERE id = ?'),
      remove: db.prepare('DELETE FROM groups WHERE id = ?'),
      members: db.prepare('SELECT phone, role, joined FROM members WHERE group_id = ? ORDER BY seq'),
      member: db.prepare('SELECT phone, role, joined FROM members WHERE group_id = ? AND phone = ?'),
      addMember: db.prepare('INSERT OR IGNORE INTO members (group_id, phone, role, joined) VALUES (?, ?, ?, ?)'),
      removeMember: db.prepare('DELETE FROM members WHERE group_id = ? AND phone = ?'),
      removeMembers: db.prepare('DELETE FROM members WHERE group_id = ?'),
      setRole: db.prepare('UPDATE members SET role = ? WHERE group_id = ? AND phone = ?'),
      groupsOf: db.prepare(`SELECT g.id, g.name, g.photo, g.creator, g.created FROM groups g
        JOIN members m ON m.group_id = g.id WHERE m.phone = ? ORDER BY g.created`),
      count: db.prepare('SELECT COUNT(*) AS n FROM members WHERE group_id = ?'),
      shareGroup: db.prepare(`SELECT 1 FROM members m1 JOIN members m2
        ON m2.group_id = m1.group_id AND m2.phone = @b WHERE m1.phone = @a LIMIT 1`),
      coMembers: db.prepare(`SELECT DISTINCT m2.phone FROM members m1 JOIN members m2
        ON m1.group_id = m2.group_id WHERE m1.phone = ? AND m2.phone <> ?`),
      readGet: db.prepare('SELECT seq FROM group_reads WHERE phone = ? AND group_id = ?'),
      readSet: db.prepare(`INSERT INTO group_reads (phone, group_id, seq) VALUES (?, ?, ?)
        ON CONFLICT (phone, group_id) DO UPDATE SET seq = excluded.seq`),
      maxSeq: db.prepare('SELECT COALESCE(MAX(seq), 0) AS seq FROM messages'),
      removeReads: db.prepare('DELETE FROM group_reads WHERE group_id = ?'),
      removeUserReads: db.prepare('DELETE FROM group_reads WHERE phone = ?'),
    };
  }

  get(id) {
    return this.q.get.get(id) || null;
  }

  create(name, creator, members) {
    const id = newId('g');
    const at = this.now();
    this.db.transaction(() => {
      this.q.insert.run(id, name, creator, at);
      this.q.addMember.run(id, creator, 'admin', at);
      for (const phone of members) this.q.addMember.run(id, phone, 'member', at);
      this.startReadMarks(id, [creator, ...members]);
    })();
    return this.get(id);
  }

  members(id) {
    return this.q.members.all(id);
  }

  memberPhones(id) {
    return this.members(id).map((m) => m.phone);
  }

  member(id, phone) {
    return this.q.member.get(id, phone) || null;
  }

  isMember(id, phone) {
    return !!this.member(id, phone);
  }

  isAdmin(id, phone) {
    return this.member(id, phone)?.role === 'admin';
  }

  count(id) {
    return this.q.count.get(id).n;
  }

  groupsOf(phone) {
    return this.q.groupsOf.all(phone);
  }

  /** True when a and b are members of at least one common group. */
  shareGroup(a, b) {
    return !!this.q.shareGroup.get({ a, b });
  }

  coMembersOf(phone) {
    return this.q.coMembers.all(phone, phone).map((r) => r.phone);
  }

  addMembers(id, phones) {
    const at = this.now();
    this.db.transaction(() => {
      for (const phone of phones) this.q.addMember.run(id, phone, 'member', at);
      this.startReadMarks(id, phones);
    })();
  }

  // New members start with everything before their joining read, so earlier
  // history (which they may scroll) does not count as unread.
  startReadMarks(id, phones) {
    const seq = this.q.maxSeq.get().seq;
    for (const phone of phones) this.q.readSet.run(phone, id, seq);
  }

  setRole(id, phone, role) {
    this.q.setRole.run(role, id, phone);
  }

  setName(id, name) {
    this.q.setName.run(name, id);
  }

  setPhoto(id, photo) {
    this.q.setPhoto.run(photo, id);
  }

  /**
   * Removes a member and keeps the group administrable: when no admin is left
   * the earliest-joined remaining member becomes one. Returns 'deleted' when
   * nobody is left (the group is then gone), else 'kept'.
   */
  removeMember(id, phone) {
    let outcome = 'kept';
    this.db.transaction(() => {
      this.q.removeMember.run(id, phone);
      const rest = this.members(id);
      if (rest.length === 0) {
        this.q.remove.run(id);
        this.q.removeReads.run(id);
        outcome = 'deleted';
      } else if (!rest.some((m) => m.role === 'admin')) {
        this.q.setRole.run('admin', id, rest[0].phone);
      }
    })();
    return outcome;
  }

  readMark(phone, id) {
    const row = this.q.readGet.get(phone, id);
    return row ? row.seq : 0;
  }

  markRead(phone, id) {
    this.q.readSet.run(phone, id, this.q.maxSeq.get().seq);
  }

  removeUserReads(phone) {
    this.q.removeUserReads.run(phone);
  }
}
