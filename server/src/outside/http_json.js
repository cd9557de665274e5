// Small JSON client for the outside services (bounded time and size). URLs
// may carry secrets (bot tokens, API keys): they are never logged.
const kTimeoutMs = 10_000;
const kMaxBytes = 8 * 1024 * 1024;

export class UpstreamError extends Error {
  constructor(message, status = 0) {
    super(message);
    this.status = status;
  }
}

async function fetchBounded(url, init, signal) {
  let res;
  try {
    res = await fetch(url, { ...init, signal: signal || AbortSignal.timeout(kTimeoutMs), redirect: 'error' });
  } catch {
    throw new UpstreamError('upstream unreachable');
  }
  const declared = Number(res.headers.get('content-length') || 0);
  if (declared > kMaxBytes) throw new UpstreamError('upstream reply too large');
  const bytes = Buffer.from(await res.arrayBuffer());
  if (bytes.length > kMaxBytes) throw new UpstreamError('upstream reply too large');
  return { status: res.status, bytes };
}

export async function getJson(url, init = {}, signal = undefined) {
  const { status, bytes } = await fetchBounded(url, init, signal);
  let json;
  try {
    json = JSON.parse(bytes.toString('utf8'));
  } catch {
    throw new UpstreamError('upstream reply is not JSON', status);
  }
  return { status, json };
}

export async function getBytes(url) {
  const { status, bytes } = await fetchBounded(url, {});
  if (status !== 200) throw new UpstreamError('download failed', status);
  return bytes;
}
