// Seeds a data folder for the development server with one account and a long chat list,
// then prints that account as JSON ({"phone", "name", "token"}) and exits:
//   node server/bench/seed_chats.js --data DIR [--chats 1000] [--per-chat 5] [--groups 20] [--per-group 20]
//                                   [--long-chat N] [--long-group N]
// (--long-chat and --long-group: the first peer's chat and the first group hold N older
// messages more; they are then the top two rows of the chat list, see seed.js)
// Start the server on the folder afterwards (main.js --dev --data DIR) and sign a client in
// with the token, as a stored session does.
import { createServer } from '../src/app.js';
import { seed } from './seed.js';

function option(name, fallback) {
  const at = process.argv.indexOf(name);
  return at > 0 ? process.argv[at + 1] : fallback;
}

const dataDir = option('--data');
if (!dataDir) {
  console.error('usage: seed_chats.js --data DIR [--chats N] [--per-chat N] [--groups N] [--per-group N] [--long-chat N] [--long-group N]');
  process.exit(2);
}
const shape = {
  chats: Number(option('--chats', 1000)),
  perChat: Number(option('--per-chat', 5)),
  groups: Number(option('--groups', 20)),
  perGroup: Number(option('--per-group', 20)),
  longChat: Number(option('--long-chat', 0)),
  longGroup: Number(option('--long-group', 0)),
};
const quiet = { info: () => {}, error: (line) => console.error(line), debug: () => {} };
const server = createServer({ dataDir, dev: true, log: quiet });
try {
  const { me, token } = seed(server.ctx, shape);
  console.log(JSON.stringify({ phone: me, name: 'Me', token }));
} finally {
  await server.close();
}
