// Entry point: node src/main.js [--host H] [--port P] [--data DIR] [--dev]
import { parseArgs } from './config.js';
import { createServer } from './app.js';

const parsed = parseArgs(process.argv.slice(2));
if (parsed.help) {
  console.log(parsed.help);
  process.exit(0);
}
if (parsed.error) {
  console.error(parsed.error);
  process.exit(2);
}
const { options } = parsed;
const server = createServer(options);
if (options.dev) console.log('development mode: one-time codes are printed here; GET /dev/otp/<phone> and POST /dev/emit are on');
try {
  const port = await server.listen(options.port, options.host);
  const host = options.host.includes(':') ? `[${options.host}]` : options.host;
  console.log(`listening on http://${host}:${port}`);
  server.ctx.telegram.start();
} catch (err) {
  console.error(`could not listen on ${options.host}:${options.port}: ${err.message}`);
  process.exit(1);
}

let closing = false;
const shutdown = () => {
  if (closing) return;
  closing = true;
  server.close().finally(() => process.exit(0));
  setTimeout(() => process.exit(0), 3000).unref();
};
process.on('SIGINT', shutdown);
process.on('SIGTERM', shutdown);
