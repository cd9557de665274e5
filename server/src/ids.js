// Random ids, tokens and codes. Every server-made id uses only [A-Za-z0-9_-],
// because clients put ids unencoded into URL paths and file names.
import crypto from 'node:crypto';

/** A random id of base64url characters: prefix + 16 chars (96 bits). */
export function newId(prefix = '') {
  return prefix + crypto.randomBytes(12).toString('base64url');
}

/** A session token: 256 random bits, base64url. */
export function newToken() {
  return crypto.randomBytes(32).toString('base64url');
}

/** Only the SHA-256 of a token is ever stored. */
export function hashToken(token) {
  return crypto.createHash('sha256').update(token, 'utf8').digest('hex');
}

/**
 * A one-time code as stored: keyed by the phone, so equal codes of two numbers
 * differ, and of fixed length, so comparing two takes the same time whatever
 * they hold.
 */
export function hashCode(phone, code) {
  return crypto.createHash('sha256').update(`${phone}:${code}`, 'utf8').digest('hex');
}

/** A code of the given number of decimal digits, uniformly random. */
export function newDigits(count) {
  let out = '';
  for (let i = 0; i < count; i++) out += String(crypto.randomInt(10));
  return out;
}

/** A long unguessable name for a stored file (43 chars of base64url). */
export function newFileStem() {
  return crypto.randomBytes(32).toString('base64url');
}
