// Signs a peer in through the development server's one-time-code flow and sends one
// message over its socket, as another person's client would; prints the server's answer.
//   node server/bench/peer_send.js --url http://127.0.0.1:3000 --from 491700000001 --to 491700000000 [--text hi]
import { io } from 'socket.io-client';

function option(name, fallback) {
  const at = process.argv.indexOf(name);
  return at > 0 ? process.argv[at + 1] : fallback;
}

const base = option('--url', 'http://127.0.0.1:3000');
const from = option('--from');
const to = option('--to');
if (!from || !to) {
  console.error('usage: peer_send.js --url URL --from PHONE --to PHONE [--text TEXT]');
  process.exit(2);
}
const post = async (route, body) => {
  const res = await fetch(base + route, {
    method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body),
  });
  return res.json();
};
await post('/otp/request', { phone: from });
const { code } = await (await fetch(`${base}/dev/otp/${from}`)).json();
const { token } = await post('/otp/verify', { phone: from, code, name: 'Peer' });
const socket = io(base, { auth: { token }, transports: ['websocket'] });
await new Promise((resolve, reject) => {
  socket.on('connect', resolve);
  socket.on('connect_error', reject);
});
const answer = await socket.emitWithAck('send_message', { to, text: option('--text', 'hello'), cid: `bench-${Date.now()}` });
console.log(JSON.stringify(answer));
socket.close();
