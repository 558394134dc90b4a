// SPDX-License-Identifier: GPL-3.0-or-later
// The dev server on 127.0.0.1 against a private site folder holding links in
// and out of it, a FIFO and awkward names: a table of requests with the answer
// each must get, then a bounded fuzz of random methods and paths after which it
// must still answer.
//
//   node server_test.mjs
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import zlib from 'node:zlib';
import { serve } from '../../../apps/web/serve.mjs';

const failures = [];
const check = (ok, message) => ok || failures.push(message);
const site = fs.mkdtempSync(path.join(os.tmpdir(), 'vozizora-serve-'));
process.on('exit', () => fs.rmSync(site, { recursive: true, force: true }));
const put = (name, text) => {
  fs.mkdirSync(path.dirname(path.join(site, name)), { recursive: true });
  fs.writeFileSync(path.join(site, name), text);
};
const index = '<!doctype html><title>t</title>' + 'x'.repeat(2000);
put('index.html', index);
put('a.js', 'console.log(1);\n');
put('app.0123456789ab.js', 'const hashed = 1;\n');
put('sub/index.html', 'sub');
put('s d/index.html', 'space');
put('n\nl/index.html', 'newline');
put('icon.png', '\x89PNG');
fs.symlinkSync('/etc', path.join(site, 'etc'));
fs.symlinkSync('/etc/passwd', path.join(site, 'passwd'));
fs.symlinkSync('..', path.join(site, 'up'));
fs.symlinkSync('a.js', path.join(site, 'alias.js'));
fs.symlinkSync('sub', path.join(site, 'subalias'));
execFileSync('mkfifo', [path.join(site, 'pipe')]);

// One raw request, as bytes on the wire: no client library to tidy the path.
function raw(port, text, timeoutMs = 5000) {
  return new Promise((resolve) => {
    const chunks = [];
    const socket = net.connect(port, '127.0.0.1', () => socket.write(text));
    const timer = setTimeout(() => {
      socket.destroy();
      resolve({ timedOut: true });
    }, timeoutMs);
    socket.on('data', (c) => chunks.push(c));
    socket.on('error', () => {});
    socket.on('close', () => {
      clearTimeout(timer);
      const all = Buffer.concat(chunks);
      const split = all.indexOf('\r\n\r\n');
      const head = all.subarray(0, split < 0 ? all.length : split).toString('latin1');
      const [status, ...lines] = head.split('\r\n');
      const headers = {};
      for (const l of lines) {
        const colon = l.indexOf(':');
        headers[l.slice(0, colon).toLowerCase()] = l.slice(colon + 1).trim();
      }
      resolve({ status: Number(status.split(' ')[1]), headers, body: split < 0 ? Buffer.alloc(0) : all.subarray(split + 4) });
    });
  });
}
const request = (port, method, target, extra = '') =>
  raw(port, `${method} ${target} HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n${extra}\r\n`);

const server = await serve({ '/': site, '/fixtures/': path.join(site, 'sub') });
const port = server.address().port;

// [method, target, status, what else must hold]
const cases = [
  ['GET', '/', 200, (r) => r.body.toString() === index && r.headers['cache-control'] === 'no-cache'],
  ['HEAD', '/', 200, (r) => r.body.length === 0 && Number(r.headers['content-length']) === index.length],
  ['GET', '/a.js', 200, (r) => r.headers['content-type'].startsWith('text/javascript')],
  ['GET', '/a.js?v=1#x', 200],
  ['GET', '/app.0123456789ab.js', 200, (r) => r.headers['cache-control'] === 'public, max-age=31536000, immutable'],
  ['GET', '/sub', 301, (r) => r.headers.location === '/sub/'],
  ['GET', '/sub/', 200, (r) => r.body.toString() === 'sub'],
  ['GET', '/s%20d', 301, (r) => r.headers.location === '/s%20d/'],
  ['GET', '/n%0al', 301, (r) => r.headers.location === '/n%0Al/'],
  ['GET', '/n%0al/', 200, (r) => r.body.toString() === 'newline'],
  ['GET', '/fixtures', 301, (r) => r.headers.location === '/fixtures/'],
  ['GET', '/fixtures/', 200, (r) => r.body.toString() === 'sub'],
  ['GET', '/subalias/', 200],
  ['GET', '/alias.js', 200],
  ['GET', '/%0a%2f..', 404, (r) => !r.headers.location],
  ['GET', '/%2fevil.example%2f..', 404, (r) => !r.headers.location],
  ['GET', '//evil.example/..', 404, (r) => !r.headers.location],
  ['GET', '/%5cevil.example', 404],
  ['GET', 'http://evil.example/sub', 404, (r) => !r.headers.location],
  ['GET', '/../../etc/passwd', 404],
  ['GET', '/%2e%2e/%2e%2e/etc/passwd', 404],
  ['GET', '/etc/passwd', 404],
  ['GET', '/etc', 404],
  ['GET', '/passwd', 404],
  ['GET', '/up/', 404],
  ['GET', '/pipe', 404],
  ['GET', '/a.js%00', 404],
  ['GET', '/%zz', 404],
  ['GET', '/missing', 404],
  ['POST', '/', 405, (r) => r.headers.allow === 'GET, HEAD'],
  ['DELETE', '/a.js', 405],
  ['GET', '/a.js', 200, (r) => r.headers['content-encoding'] === 'gzip' &&
    zlib.gunzipSync(r.body).toString() === 'console.log(1);\n', 'Accept-Encoding: br, gzip\r\n'],
  ['GET', '/icon.png', 200, (r) => !r.headers['content-encoding'], 'Accept-Encoding: gzip\r\n'],
];
for (const [method, target, status, more, extra] of cases) {
  const r = await request(port, method, target, extra);
  const name = `${method} ${JSON.stringify(target)}${extra ? ' with ' + extra.trim() : ''}`;
  if (r.timedOut) {
    failures.push(`${name}: no answer in 5 s`);
    continue;
  }
  check(r.status === status, `${name}: status ${r.status}, want ${status}`);
  if (more && r.status === status) check(more(r), `${name}: headers ${JSON.stringify(r.headers)}`);
}
// Revalidation: the ETag given back answers 304 with no body.
{
  const first = await request(port, 'GET', '/');
  const again = await request(port, 'GET', '/', `If-None-Match: ${first.headers.etag}\r\n`);
  check(again.status === 304 && again.body.length === 0, `GET / with its ETag: ${again.status}, want 304`);
}
// A FIFO asked for many times at once blocks nothing.
{
  const all = await Promise.all(Array.from({ length: 16 }, () => request(port, 'GET', '/pipe')));
  const after = await request(port, 'GET', '/a.js');
  check(all.every((r) => r.status === 404) && after.status === 200,
        `16 requests of the FIFO, then /a.js: ${all.map((r) => r.status ?? 'hung')} then ${after.status ?? 'hung'}`);
}

// The fuzz: a fixed seed, so that a failure repeats.
const seed = Number(process.env.FUZZ_SEED || 24);
let state = seed >>> 0;
const random = () => {
  state = (state + 0x6d2b79f5) >>> 0;
  let t = state;
  t = Math.imul(t ^ (t >>> 15), t | 1);
  t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
  return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
};
const pick = (list) => list[Math.floor(random() * list.length)];
const pieces = ['/', '//', '.', '..', '%2f', '%2F', '%5c', '%0a', '%0d', '%00', '%', '%zz', '%e2%82', '%c3%a9', '?', '#',
                'sub', 'etc', 'up', 'pipe', 'passwd', 'index.html', 'a.js', 'n%0al', 's%20d', 'fixtures', 'evil.example',
                '~', '@', ':', '\\', '\t', ' ', '\u00e9', 'x'.repeat(300)];
const methods = ['GET', 'GET', 'GET', 'HEAD', 'POST', 'PUT', 'OPTIONS', 'CONNECT', 'TRACE', 'get', 'BREW', ''];
const allowed = new Set([200, 301, 304, 400, 404, 405, 414, 431, 505]);
const total = 3000;
let firstBad = null;
for (let start = 0; start < total && !firstBad; start += 25) {
  const batch = Array.from({ length: Math.min(25, total - start) }, () => {
    let target = random() < 0.9 ? '/' : '';
    for (let n = Math.floor(random() * 8); n > 0; n--) target += pick(pieces);
    if (random() < 0.05) target += String.fromCharCode(Math.floor(random() * 256));
    return [pick(methods), target];
  });
  const answers = await Promise.all(batch.map(([method, target]) => request(port, method, target)));
  answers.forEach((r, i) => {
    if (firstBad) return;
    const where = `${batch[i][0]} ${JSON.stringify(batch[i][1])} (seed ${seed}, request ${start + i})`;
    if (r.timedOut) firstBad = `${where}: no answer in 5 s`;
    else if (!allowed.has(r.status)) firstBad = `${where}: status ${r.status}`;
    else if (r.headers.location !== undefined && !/^\/[^/\\][\x21-\x7e]*$/.test(r.headers.location)) {
      firstBad = `${where}: Location ${JSON.stringify(r.headers.location)}`;
    }
  });
}
if (firstBad) failures.push(`fuzz: ${firstBad}`);
const last = await request(port, 'GET', '/');
check(last.status === 200, `GET / after the fuzz: ${last.status ?? 'no answer'}`);

server.close();
if (failures.length) {
  console.error(`server: ${failures.length} failure(s)`);
  for (const f of failures.slice(0, 20)) console.error('  ' + f);
  process.exit(1);
}
console.log('server: passed');
