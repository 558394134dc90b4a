// A static server for the site on 127.0.0.1, for trying the page and for its
// tests: GET and HEAD of the files under the given folders, nothing else.
//
//   node serve.mjs SITE_DIR [PORT]      (PORT 0 or none: any free port)
//
// As a module, serve(roots, port) serves several folders under URL prefixes.
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
  '.json': 'application/json',
};

// roots: { '/': '/path/to/site', '/fixtures/': '/tmp/x' }. Resolves to the
// listening server; server.url is its address.
export function serve(roots, port = 0) {
  const prefixes = Object.keys(roots).sort((a, b) => b.length - a.length);
  const server = http.createServer((request, response) => {
    const fail = (code) => {
      response.writeHead(code, { 'Content-Type': 'text/plain' });
      response.end(String(code) + '\n');
    };
    if (request.method !== 'GET' && request.method !== 'HEAD') return fail(405);
    let pathname;
    try {
      pathname = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    } catch {
      return fail(400);
    }
    const prefix = prefixes.find((p) => pathname.startsWith(p));
    if (prefix === undefined || pathname.includes('\0')) return fail(404);
    const root = path.resolve(roots[prefix]);
    let file = path.resolve(root, '.' + path.sep + pathname.slice(prefix.length));
    // Nothing outside the folder, whatever the path says.
    if (file !== root && !file.startsWith(root + path.sep)) return fail(404);
    fs.stat(file, (error, stats) => {
      if (!error && stats.isDirectory()) {
        if (!pathname.endsWith('/')) {
          response.writeHead(301, { Location: pathname + '/' });
          return response.end();
        }
        file = path.join(file, 'index.html');
      }
      fs.readFile(file, (readError, data) => {
        if (readError) return fail(404);
        response.writeHead(200, {
          'Content-Type': types[path.extname(file)] || 'application/octet-stream',
          'Content-Length': data.length,
          'Cache-Control': 'no-cache',
        });
        response.end(request.method === 'HEAD' ? undefined : data);
      });
    });
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => {
      server.url = `http://127.0.0.1:${server.address().port}/`;
      resolve(server);
    });
  });
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const [dir, port] = process.argv.slice(2);
  if (!dir) {
    console.error('usage: node serve.mjs SITE_DIR [PORT]');
    process.exit(2);
  }
  if (!fs.existsSync(path.join(dir, 'index.html'))) {
    console.error(`serve.mjs: no index.html in ${dir}`);
    process.exit(2);
  }
  try {
    const server = await serve({ '/': dir }, Number(port || 0));
    console.log(`Serving ${path.resolve(dir)} at ${server.url} (Ctrl-C to stop)`);
  } catch (e) {
    console.error(`serve.mjs: cannot listen on 127.0.0.1:${port || 0}: ${e.message}`);
    process.exit(1);
  }
}
