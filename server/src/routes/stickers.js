// Community sticker packs (published by configured administrators), the
// Telegram pack import and the GIF sticker search.
import express from 'express';
import { bodyOf, handler, isId, refuse, requireAuth } from '../http_util.js';

const kImageExts = new Set(['png', 'webp', 'gif', 'jpg', 'jpeg']);
const kMaxFiles = 30;

export function stickerRoutes(ctx) {
  const { users, stickers, uploads } = ctx.stores;
  const router = express.Router();
  router.use(['/sticker_packs', '/sticker_packs_admin', '/sticker_import', '/sticker_search'], requireAuth(ctx));
  const admins = new Set(ctx.options.stickerAdmins || []);
  const isAdmin = (phone) => admins.has(phone);
  const mayEdit = (pack, phone) => pack.owner === phone || isAdmin(phone);

  const packName = (value) => {
    const name = typeof value === 'string' ? value.trim() : '';
    const length = [...name].length;
    return length >= 2 && length <= 40 ? name : null;
  };
  const isStickerFile = (name) => {
    if (typeof name !== 'string' || !uploads.isUsable(name)) return false;
    return kImageExts.has(name.split('.').pop());
  };
  const packOf = (id) => {
    const pack = isId(id) ? stickers.get(id) : null;
    if (!pack) throw refuse(404, 'Could not do this');
    return pack;
  };

  router.get('/sticker_packs', handler((req, res) => {
    const query = typeof req.query.q === 'string' ? req.query.q.trim().toLowerCase() : '';
    const list = stickers.all().filter((p) => !query || p.name.toLowerCase().includes(query));
    res.json(list.map((p) => ({
      id: p.id,
      name: p.name,
      cover: p.files[0] || null,
      count: p.files.length,
      owner: users.nameOf(p.owner),
      edit: mayEdit(p, req.phone),
      mine: mayEdit(p, req.phone),
    })));
  }));

  router.get('/sticker_packs_admin', (req, res) => {
    res.json({ admin: isAdmin(req.phone) });
  });

  router.get('/sticker_packs/:id', handler((req, res) => {
    res.json({ files: packOf(req.params.id).files });
  }));

  router.post('/sticker_packs', handler((req, res) => {
    if (!isAdmin(req.phone)) throw refuse(403, 'Could not publish the pack');
    const body = bodyOf(req);
    const name = packName(body.name);
    if (!name) throw refuse(400, 'Give the pack a name');
    const files = body.files;
    if (!Array.isArray(files) || files.length < 1 || files.length > kMaxFiles || !files.every(isStickerFile)
      || new Set(files).size !== files.length) {
      throw refuse(400, 'Select 1 to 30 stickers');
    }
    const pack = stickers.create(name, req.phone, files);
    res.json({ id: pack.id });
  }));

  router.post('/sticker_packs/:id/update', handler((req, res) => {
    const pack = packOf(req.params.id);
    if (!mayEdit(pack, req.phone)) throw refuse(403, 'Could not save');
    const body = bodyOf(req);
    const name = packName(body.name);
    if (!name) throw refuse(400, 'Give the pack a name');
    const remove = Array.isArray(body.remove) ? body.remove : [];
    const add = Array.isArray(body.add) ? body.add : [];
    if (!add.every(isStickerFile)) throw refuse(400, 'Could not save');
    const files = [...pack.files.filter((f) => !remove.includes(f)), ...add];
    // As when publishing: the same file never twice in a pack.
    if (new Set(files).size !== files.length) throw refuse(400, 'Could not save');
    if (files.length < 1 || files.length > kMaxFiles) {
      throw refuse(400, `A pack needs 1 to 30 stickers (now ${files.length})`);
    }
    stickers.update(pack.id, name, files);
    res.json({});
  }));

  router.post('/sticker_packs/:id/delete', handler((req, res) => {
    const pack = packOf(req.params.id);
    if (!mayEdit(pack, req.phone)) throw refuse(403, 'Could not delete');
    stickers.remove(pack.id);
    res.json({});
  }));

  router.get('/sticker_import/telegram', handler(async (req, res) => {
    if (!ctx.telegram.configured) throw refuse(503, 'Could not import');
    const raw = typeof req.query.name === 'string' ? req.query.name.trim() : '';
    const name = raw.slice(raw.lastIndexOf('/') + 1).split('?')[0];
    if (!/^[A-Za-z0-9_]{1,64}$/.test(name)) throw refuse(400, 'Could not import');
    res.json(await ctx.telegram.importPack(name, req.phone));
  }));

  router.get('/sticker_search', handler(async (req, res) => {
    if (!ctx.gifs.configured) throw refuse(503, 'Search failed');
    const query = typeof req.query.q === 'string' ? req.query.q.trim().slice(0, 100) : '';
    res.json(await ctx.gifs.search(query));
  }));

  return router;
}
