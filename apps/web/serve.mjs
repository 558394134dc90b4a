// SPDX-License-Identifier: GPL-3.0-or-later
// A static server for the site, for trying the page and for its tests: GET and
// HEAD of the regular files under the given folders, nothing else.
//
//   node serve.mjs SITE_DIR [PORT [HOST]]   (PORT 0 or none: any free port;
//                                            HOST 127.0.0.1 unless given)
//
// As a module, serve(roots, port, host) serves several folders under URL
// prefixes.
//
// Files whose names carry a content hash (name.0123456789ab.ext) never change,
// so they go out with a year's immutable cache; everything else (index.html,
// the service worker) is revalidated on each load. Text goes out gzipped to
// clients that take it.
import crypto from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import zlib from 'node:zlib';

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
  '.json': 'application/json',
  '.webmanifest': 'application/manifest+json',
};
// Already compressed, or too small to gain from it.
const keepAsIs = new Set(['.png']);

export const hashedName = /\.[0-9a-f]{12}\.[a-z0-9]+$/;

// The request's path as its folder names, decoded; null when it names nothing
// a file can have (so that no path can climb out of the folder, name a folder
// by an encoded "/", or make a redirect leave the site). The last element is
// '' when the path ends with "/".
export function segmentsOf(target) {
  if (typeof target !== 'string' || !target.startsWith('/')) return null;
  const raw = target.split(/[?#]/, 1)[0].split('/').slice(1);
  const segments = [];
  for (const [i, part] of raw.entries()) {
    let name;
    try {
      name = decodeURIComponent(part);
    } catch {
      return null;
    }
    const last = i === raw.length - 1;
    if ((name === '' && !last) || name === '.' || name === '..' || /[/\\\0]/.test(name)) return null;
    segments.push(name);
  }
  return segments;
}

// A folder's own path, each name encoded: always one "/" then a name, so a
// redirect to it stays on this site.
const locationOf = (segments) => '/' + segments.map(encodeURIComponent).join('/') + '/';

// Opens `file` only if it is a regular file inside `root` once links are
// resolved: a FIFO or device is never opened for reading (non-blocking open,
// then the open file's own type is checked), so none can hang the server.
// Resolves to { fd, stats } or { directory: true }, or null.
async function openInside(root, file) {
  let real;
  try {
    real = await fs.promises.realpath(file);
  } catch {
    return null;
  }
  if (real !== root && !real.startsWith(root + path.sep)) return null;
  let handle;
  try {
    handle = await fs.promises.open(real, fs.constants.O_RDONLY | fs.constants.O_NONBLOCK | fs.constants.O_NOFOLLOW);
  } catch {
    return null;
  }
  try {
    const stats = await handle.stat();
    if (stats.isDirectory()) {
      await handle.close();
      return { directory: true, real };
    }
    if (!stats.isFile()) {
      await handle.close();
      return null;
    }
    return { handle, stats, real };
  } catch {
    await handle.close().catch(() => {});
    return null;
  }
}

// Gzipped bodies, kept while the file is unchanged.
const gzipCache = new Map();
function gzipped(real, stats, data) {
  const key = `${real}\0${stats.size}\0${stats.mtimeMs}`;
  let body = gzipCache.get(key);
  if (!body) {
    body = zlib.gzipSync(data, { level: 9 });
    if (gzipCache.size > 64) gzipCache.clear();
    gzipCache.set(key, body);
  }
  return body;
}

async function answer(roots, prefixes, request, response) {
  const fail = (code, headers = {}) => {
    response.writeHead(code, { 'Content-Type': 'text/plain; charset=utf-8', ...headers });
    response.end(request.method === 'HEAD' ? undefined : `${code}\n`);
  };
  if (request.method !== 'GET' && request.method !== 'HEAD') return fail(405, { Allow: 'GET, HEAD' });
  const segments = segmentsOf(request.url);
  if (!segments) return fail(404);
  const pathname = '/' + segments.join('/');
  const prefix = prefixes.find((p) => pathname.startsWith(p) || pathname + '/' === p);
  if (prefix === undefined) return fail(404);
  const root = roots[prefix];
  const inside = segments.slice(prefix.split('/').length - 2);
  let found = await openInside(root, path.join(root, ...inside));
  if (found?.directory) {
    if (segments[segments.length - 1] !== '') {
      response.writeHead(301, { Location: locationOf(segments) });
      return response.end();
    }
    found = await openInside(root, path.join(found.real, 'index.html'));
  }
  if (!found || found.directory) return fail(404);
  const { handle, stats, real } = found;
  let data;
  try {
    data = await handle.readFile();
  } finally {
    await handle.close();
  }
  const extension = path.extname(real);
  const etag = `"${crypto.createHash('sha256').update(data).digest('hex').slice(0, 20)}"`;
  const headers = {
    'Content-Type': types[extension] || 'application/octet-stream',
    'Cache-Control': hashedName.test(real) ? 'public, max-age=31536000, immutable' : 'no-cache',
    ETag: etag,
    'X-Content-Type-Options': 'nosniff',
  };
  const compress = !keepAsIs.has(extension);
  if (compress) headers.Vary = 'Accept-Encoding';
  if (request.headers['if-none-match'] === etag) {
    response.writeHead(304, headers);
    return response.end();
  }
  let body = data;
  if (compress && /\bgzip\b/.test(request.headers['accept-encoding'] || '')) {
    body = gzipped(real, stats, data);
    headers['Content-Encoding'] = 'gzip';
  }
  headers['Content-Length'] = body.length;
  response.writeHead(200, headers);
  response.end(request.method === 'HEAD' ? undefined : body);
}

// roots: { '/': '/path/to/site', '/fixtures/': '/tmp/x' }. Resolves to the
// listening server; server.url is its address.
export async function serve(roots, port = 0, host = '127.0.0.1') {
  const real = {};
  for (const [prefix, dir] of Object.entries(roots)) real[prefix] = await fs.promises.realpath(dir);
  const prefixes = Object.keys(real).sort((a, b) => b.length - a.length);
  const server = http.createServer((request, response) => {
    answer(real, prefixes, request, response).catch(() => {
      // Whatever went wrong, this request ends and the server goes on.
      if (!response.headersSent) {
        response.writeHead(500, { 'Content-Type': 'text/plain; charset=utf-8' });
        response.end('500\n');
      } else {
        response.destroy();
      }
    });
  });
  // CONNECT is for proxies, which this is not.
  server.on('connect', (request, socket) => {
    socket.on('error', () => {});
    socket.end('HTTP/1.1 405 Method Not Allowed\r\nAllow: GET, HEAD\r\nContent-Length: 0\r\nConnection: close\r\n\r\n');
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, host, () => {
      const address = server.address();
      const shown = address.family === 'IPv6' ? `[${address.address}]` : address.address;
      server.url = `http://${shown}:${address.port}/`;
      resolve(server);
    });
  });
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const [dir, port, host = '127.0.0.1'] = process.argv.slice(2);
  if (!dir) {
    console.error('usage: node serve.mjs SITE_DIR [PORT [HOST]]');
    process.exit(2);
  }
  if (!fs.existsSync(path.join(dir, 'index.html'))) {
    console.error(`serve.mjs: no index.html in ${dir}`);
    process.exit(2);
  }
  try {
    const server = await serve({ '/': dir }, Number(port || 0), host);
    console.log(`Serving ${path.resolve(dir)} at ${server.url} (Ctrl-C to stop)`);
  } catch (e) {
    console.error(`serve.mjs: cannot listen on ${host}:${port || 0}: ${e.message}`);
    process.exit(1);
  }
}
