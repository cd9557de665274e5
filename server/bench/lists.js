// Times GET /chats/<me> and GET /groups/<me> on seeded data folders, to show
// what the lists cost as the number of chats and the length of histories grow.
//
//   node server/bench/lists.js [--rounds N]
//
// Each case seeds a fresh data folder (SQLite file, WAL, as a real run has),
// signs one account in and prints the median of N requests per list as a
// client sees it (request sent until the JSON body is parsed), the store's
// query alone, and the machine's load (1-minute average) while each was timed.
// "cpu" is the processor time per chat list request, server and client
// together: on a busy machine it moves less than the wall-clock figures.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { performance } from 'node:perf_hooks';
import { createServer } from '../src/app.js';
import { seed } from './seed.js';

const kCases = [
  // chats, messages per chat, groups, messages per group
  { chats: 1000, perChat: 5, groups: 100, perGroup: 20 },
  { chats: 1000, perChat: 50, groups: 100, perGroup: 200 },
  { chats: 4000, perChat: 5, groups: 400, perGroup: 20 },
  { chats: 4000, perChat: 50, groups: 400, perGroup: 200 },
];

const roundsArg = process.argv.indexOf('--rounds');
const rounds = roundsArg > 0 ? Number(process.argv[roundsArg + 1]) || 15 : 15;
const quiet = { info: () => {}, error: (line) => console.error(line), debug: () => {} };

async function median(fn) {
  const times = [];
  const cpuBefore = process.cpuUsage();
  for (let i = 0; i < rounds; i++) {
    const start = performance.now();
    await fn();
    times.push(performance.now() - start);
  }
  const cpu = process.cpuUsage(cpuBefore);
  times.sort((a, b) => a - b);
  return {
    ms: times[Math.floor(times.length / 2)], load: os.loadavg()[0], cpu: (cpu.user + cpu.system) / 1000 / rounds,
  };
}

const shown = ({ ms, load }) => `${ms.toFixed(1).padStart(7)} (${load.toFixed(1).padStart(4)})`;

console.log(`median of ${rounds} requests, milliseconds (load average beside each figure), ${os.cpus().length} cores`);
console.log(['chats  msgs/chat  groups  msgs/group  messages  GET /chats        cpu', '      query      GET /groups',
  '      query'].join(''));
for (const shape of kCases) {
  const dataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'palvo-bench-'));
  const server = createServer({ dataDir, dev: true, log: quiet });
  try {
    const { me, token, messages } = seed(server.ctx, shape);
    const { lists } = server.ctx.stores;
    const port = await server.listen(0, '127.0.0.1');
    const get = async (route, expected) => {
      const res = await fetch(`http://127.0.0.1:${port}${route}`, { headers: { Authorization: `Bearer ${token}` } });
      const list = await res.json();
      if (res.status !== 200 || list.length !== expected) throw new Error(`${route}: ${res.status} ${list.length}`);
    };
    for (let i = 0; i < 5; i++) {
      await get(`/chats/${me}`, shape.chats);
      await get(`/groups/${me}`, shape.groups);
    }
    const chats = await median(() => get(`/chats/${me}`, shape.chats));
    const chatsQuery = await median(() => lists.chatsOf(me));
    const groups = await median(() => get(`/groups/${me}`, shape.groups));
    const groupsQuery = await median(() => lists.groupsOf(me));
    console.log([String(shape.chats).padStart(5), String(shape.perChat).padStart(10), String(shape.groups).padStart(7),
      String(shape.perGroup).padStart(11), String(messages).padStart(9), shown(chats), chats.cpu.toFixed(1).padStart(6),
      shown(chatsQuery), shown(groups), shown(groupsQuery)].join(' '));
  } finally {
    await server.close();
    fs.rmSync(dataDir, { recursive: true, force: true });
  }
}
