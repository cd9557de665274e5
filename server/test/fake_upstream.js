// A local stand-in for the outside services (Telegram bot API, GIF search),
// so the real client code paths run against loopback only.
import http from 'node:http';

export async function startFakeUpstream() {
  const state = {
    botToken: 'TEST:BOT',
    sent: [],           // sendMessage calls
    updates: [],        // queued getUpdates results
    stickerSets: {},    // name -> {title, stickers}
    files: {},          // file_id -> bytes
    gifQueries: [],
  };
  const server = http.createServer(async (req, res) => {
    const chunks = [];
    for await (const c of req) chunks.push(c);
    const body = chunks.length ? JSON.parse(Buffer.concat(chunks).toString() || '{}') : {};
    const url = new URL(req.url, 'http://x');
    const json = (value, status = 200) => {
      res.writeHead(status, { 'Content-Type': 'application/json' });
      res.end(JSON.stringify(value));
    };
    const bot = `/bot${state.botToken}/`;
    if (url.pathname.startsWith(bot)) {
      const method = url.pathname.slice(bot.length);
      if (method === 'getMe') return json({ ok: true, result: { id: 1, username: 'palvo_test_bot' } });
      if (method === 'sendMessage') {
        state.sent.push(body);
        return json({ ok: true, result: {} });
      }
      if (method === 'getUpdates') {
        await new Promise((r) => setTimeout(r, 20));
        const result = state.updates.filter((u) => u.update_id >= (body.offset || 0));
        return json({ ok: true, result });
      }
      if (method === 'getStickerSet') {
        const set = state.stickerSets[body.name];
        if (!set) return json({ ok: false, error_code: 400, description: 'STICKERSET_INVALID' }, 400);
        return json({ ok: true, result: { name: body.name, ...set } });
      }
      if (method === 'getFile') return json({ ok: true, result: { file_id: body.file_id, file_path: `stickers/${body.file_id}.webp` } });
      return json({ ok: false, error_code: 404 }, 404);
    }
    const filePrefix = `/file/bot${state.botToken}/stickers/`;
    if (url.pathname.startsWith(filePrefix)) {
      const id = url.pathname.slice(filePrefix.length).replace(/\.webp$/, '');
      res.writeHead(200, { 'Content-Type': 'image/webp' });
      res.end(state.files[id] || Buffer.from('RIFF'));
      return;
    }
    if (url.pathname.startsWith('/v1/stickers/')) {
      if (url.searchParams.get('api_key') !== 'GIFKEY') return json({ message: 'bad key' }, 403);
      state.gifQueries.push({ kind: url.pathname.split('/').pop(), q: url.searchParams.get('q') });
      return json({ data: [
        { images: { fixed_width: { url: `http://127.0.0.1/${url.searchParams.get('q') || 'trending'}.gif` } } },
        { images: { original: { url: 'javascript:alert(1)' } } },
        { nothing: true },
      ] });
    }
    json({ error: 'unknown' }, 404);
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  const base = `http://127.0.0.1:${server.address().port}`;
  return {
    base,
    state,
    close: () => new Promise((r) => {
      server.closeAllConnections();
      server.close(r);
    }),
  };
}
