import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from '../src/config.js';

const mainJs = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', 'src', 'main.js');

/** Starts main.js; resolves with {child, base, lines} once it listens. */
function launch(args) {
  const dataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'palvo-cli-'));
  const child = spawn(process.execPath, [mainJs, '--host', '127.0.0.1', '--port', '0', '--data', dataDir, ...args],
    { stdio: ['ignore', 'pipe', 'pipe'] });
  const lines = [];
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`no listening line: ${lines.join('\n')}`)), 10_000);
    let buffer = '';
    child.stdout.on('data', (chunk) => {
      buffer += chunk;
      const parts = buffer.split('\n');
      buffer = parts.pop();
      for (const line of parts) {
        lines.push(line);
        const m = /^listening on (http:\/\/127\.0\.0\.1:(\d+))$/.exec(line);
        if (m) {
          clearTimeout(timer);
          resolve({ child, base: m[1], lines, dataDir, port: Number(m[2]) });
        }
      }
    });
    child.on('exit', (code) => reject(new Error(`exited with ${code}: ${lines.join('\n')}`)));
  });
}

async function stop(run) {
  const exited = new Promise((r) => run.child.once('exit', r));
  run.child.kill('SIGTERM');
  await exited;
  fs.rmSync(run.dataDir, { recursive: true, force: true });
}

test('main.js with --dev prints codes and serves the code lookup', async () => {
  const run = await launch(['--dev']);
  try {
    assert.ok(run.port > 0);
    assert.equal(run.lines.filter((l) => l.startsWith('listening on')).length, 1);
    const phone = '491510010001';
    await fetch(`${run.base}/otp/request`, { method: 'POST', headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ phone }) });
    const { code } = await (await fetch(`${run.base}/dev/otp/${phone}`)).json();
    assert.match(code, /^[0-9]{6}$/);
    await new Promise((r) => setTimeout(r, 50));
    assert.ok(run.lines.includes(`OTP for ${phone}: ${code}`));
    assert.ok(fs.existsSync(path.join(run.dataDir, 'palvo.sqlite')));
  } finally {
    await stop(run);
  }
});

test('main.js without --dev has no code lookup and prints no code', async () => {
  const run = await launch([]);
  try {
    const phone = '491510010002';
    await fetch(`${run.base}/otp/request`, { method: 'POST', headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ phone }) });
    const lookup = await fetch(`${run.base}/dev/otp/${phone}`);
    assert.equal(lookup.status, 404);
    assert.equal((await lookup.json()).code, undefined);
    await new Promise((r) => setTimeout(r, 50));
    assert.ok(!run.lines.some((l) => /OTP for .*: \d{6}/.test(l)));
  } finally {
    await stop(run);
  }
});

test('command line options', () => {
  const { options } = parseArgs(['--port', '0', '--dev', '--otp-interval', '2', '--sticker-admin', '1,2'], {});
  assert.equal(options.port, 0);
  assert.equal(options.dev, true);
  assert.equal(options.otpIntervalMs, 2000);
  assert.deepEqual(options.stickerAdmins, ['1', '2']);
  const defaults = parseArgs([], {}).options;
  assert.equal(defaults.host, '127.0.0.1');
  assert.equal(defaults.port, 3000);
  assert.equal(defaults.dev, false);
  assert.ok(defaults.dataDir.endsWith('.palvo-server'));
  for (const bad of [['--port', '70000'], ['--port'], ['--bogus'], ['--otp-interval', '-1']]) {
    assert.ok(parseArgs(bad, {}).error, bad.join(' '));
  }
});
