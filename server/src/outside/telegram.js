// The Telegram bot, when a bot token is configured: delivers one-time codes
// to linked chats, links a chat to a phone when the user shares their own
// contact, and imports public sticker packs. Bot token and replies with file
// paths are secrets of the bot: nothing here logs a URL.
import { HttpError } from '../http_util.js';
import { getBytes, getJson } from './http_json.js';

const kPollSeconds = 25;
const kMaxImport = 120;

export class TelegramBot {
  constructor(ctx, { botToken = '', apiBase = '' } = {}) {
    this.ctx = ctx;
    this.token = botToken;
    this.base = apiBase.replace(/\/+$/, '');
    this.configured = !!(botToken && apiBase);
    this.username = '';
    this.running = false;
    this.abort = null;
    this.offset = 0;
    this.imports = new Map();
    const { db } = ctx;
    this.q = {
      chatOf: db.prepare('SELECT chat_id AS chatId FROM telegram_links WHERE phone = ?'),
      link: db.prepare(`INSERT INTO telegram_links (phone, chat_id) VALUES (?, ?)
        ON CONFLICT (phone) DO UPDATE SET chat_id = excluded.chat_id`),
      pending: db.prepare('SELECT expires FROM otps WHERE phone = ?'),
    };
  }

  async call(method, params = {}, signal = undefined) {
    const { json } = await getJson(`${this.base}/bot${this.token}/${method}`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(params),
    }, signal);
    if (!json || json.ok !== true) {
      const error = new Error(`telegram ${method} refused`);
      error.code = json?.error_code;
      throw error;
    }
    return json.result;
  }

  async botName() {
    if (!this.username) {
      try {
        const me = await this.call('getMe');
        this.username = typeof me?.username === 'string' ? me.username : '';
      } catch {
        this.ctx.log.error('telegram: getMe failed');
      }
    }
    return this.username;
  }

  /** Sends the code to the phone's linked chat, or asks the user to link one. */
  async deliverCode(phone, code) {
    const link = this.q.chatOf.get(phone);
    if (link) {
      try {
        await this.call('sendMessage', { chat_id: link.chatId, text: `Your Palvo login code: ${code}` });
        return { via: 'telegram' };
      } catch {
        this.ctx.log.error(`telegram: could not send the code for ${phone}`);
      }
    }
    return { via: 'link_needed', bot: await this.botName() };
  }

  start() {
    if (!this.configured || this.running) return;
    this.running = true;
    this.loop();
  }

  stop() {
    this.running = false;
    this.abort?.abort();
  }

  async loop() {
    while (this.running) {
      this.abort = new AbortController();
      const timer = setTimeout(() => this.abort.abort(), (kPollSeconds + 10) * 1000);
      try {
        const updates = await this.call('getUpdates', { offset: this.offset, timeout: kPollSeconds,
          allowed_updates: ['message'] }, this.abort.signal);
        for (const update of Array.isArray(updates) ? updates : []) {
          if (Number.isInteger(update.update_id)) this.offset = Math.max(this.offset, update.update_id + 1);
          await this.handle(update.message).catch(() => this.ctx.log.error('telegram: update failed'));
        }
      } catch {
        if (this.running) await new Promise((r) => setTimeout(r, 5000).unref());
      } finally {
        clearTimeout(timer);
      }
    }
  }

  async handle(message) {
    if (!message || typeof message !== 'object' || !message.chat) return;
    const chatId = message.chat.id;
    if (message.contact) {
      // Only the sender's own contact links a chat: sharing someone else's
      // number must never route their codes here.
      const contact = message.contact;
      if (!message.from || contact.user_id !== message.from.id) {
        await this.call('sendMessage', { chat_id: chatId, text: 'Please share your own number.' });
        return;
      }
      const phone = String(contact.phone_number || '').replace(/\D/g, '');
      if (phone.length < 8 || phone.length > 15) return;
      this.q.link.run(phone, String(chatId));
      this.ctx.log.info(`telegram chat linked for ${phone}`);
      const pending = this.q.pending.get(phone);
      const code = this.ctx.otpCodes?.get(phone);
      if (pending && pending.expires > this.ctx.now() && code) {
        await this.call('sendMessage', { chat_id: chatId, text: `Your Palvo login code: ${code}`,
          reply_markup: { remove_keyboard: true } });
      } else {
        await this.call('sendMessage', { chat_id: chatId, text: 'Your number is linked. Codes will arrive here.',
          reply_markup: { remove_keyboard: true } });
      }
      return;
    }
    if (typeof message.text === 'string' && message.text.startsWith('/start')) {
      await this.call('sendMessage', {
        chat_id: chatId,
        text: 'Tap "Share my number" to receive your Palvo login codes here.',
        reply_markup: { keyboard: [[{ text: 'Share my number', request_contact: true }]],
          resize_keyboard: true, one_time_keyboard: true },
      });
    }
  }

  /** Imports the normal (not animated, not video) stickers of a public pack as webp uploads. */
  async importPack(name, owner) {
    const cached = this.imports.get(name);
    if (cached && cached.files.every((f) => this.ctx.stores.uploads.isUsable(f))) return cached;
    let set;
    try {
      set = await this.call('getStickerSet', { name });
    } catch (err) {
      if (err.code === 400 || err.code === 404) throw new HttpError(404, 'Could not import');
      throw new HttpError(502, 'Could not import');
    }
    const stickers = (Array.isArray(set?.stickers) ? set.stickers : [])
      .filter((s) => s && !s.is_animated && !s.is_video && typeof s.file_id === 'string')
      .slice(0, kMaxImport);
    const files = [];
    try {
      for (const sticker of stickers) {
        const file = await this.call('getFile', { file_id: sticker.file_id });
        if (typeof file?.file_path !== 'string' || file.file_path.includes('..')) continue;
        const bytes = await getBytes(`${this.base}/file/bot${this.token}/${file.file_path}`);
        files.push(this.ctx.stores.uploads.storeBuffer(owner, 'webp', bytes));
      }
    } catch {
      throw new HttpError(502, 'Could not import');
    }
    if (files.length === 0) throw new HttpError(404, 'Could not import');
    const result = { files };
    if (typeof set.title === 'string') result.title = set.title;
    this.imports.set(name, result);
    return result;
  }
}
