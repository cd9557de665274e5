// Command line and environment settings of the server.
import path from 'node:path';

const kUsage = `usage: node src/main.js [--host 127.0.0.1] [--port 3000] [--data ./.palvo-server] [--dev]
       [--otp-interval SECONDS] [--sticker-admin PHONE[,PHONE...]]`;

/** Parses argv (without node and the script). Returns {options} or {error}. */
export function parseArgs(argv, env = process.env) {
  const options = {
    host: '127.0.0.1',
    port: 3000,
    dataDir: path.resolve('.palvo-server'),
    dev: false,
    otpIntervalMs: 30_000,
    stickerAdmins: splitList(env.PALVO_STICKER_ADMINS),
    telegram: {
      botToken: env.PALVO_TELEGRAM_BOT_TOKEN || '',
      apiBase: env.PALVO_TELEGRAM_API_BASE || 'https://api.telegram.org',
    },
    gif: {
      apiKey: env.PALVO_GIF_API_KEY || '',
      apiBase: env.PALVO_GIF_API_BASE || 'https://api.giphy.com',
    },
  };
  for (let i = 0; i < argv.length; i++) {
    const arg = argv[i];
    const value = () => {
      if (i + 1 >= argv.length) throw new Error(`${arg} needs a value`);
      return argv[++i];
    };
    try {
      switch (arg) {
        case '--host': options.host = value(); break;
        case '--port': {
          const port = Number(value());
          if (!Number.isInteger(port) || port < 0 || port > 65535) throw new Error('--port needs 0..65535');
          options.port = port;
          break;
        }
        case '--data': options.dataDir = path.resolve(value()); break;
        case '--dev': options.dev = true; break;
        case '--otp-interval': {
          const seconds = Number(value());
          if (!Number.isFinite(seconds) || seconds < 0) throw new Error('--otp-interval needs seconds >= 0');
          options.otpIntervalMs = Math.round(seconds * 1000);
          break;
        }
        case '--sticker-admin': options.stickerAdmins.push(...splitList(value())); break;
        case '--help': case '-h': return { help: kUsage };
        default: throw new Error(`unknown option ${arg}`);
      }
    } catch (err) {
      return { error: `${err.message}\n${kUsage}` };
    }
  }
  return { options };
}

function splitList(text) {
  return (text || '').split(',').map((s) => s.trim()).filter(Boolean);
}
