// SPDX-License-Identifier: GPL-3.0-or-later
// Assembles the static site: every file but index.html and the service worker
// is renamed NAME.HASH.EXT (the first 12 hex digits of the SHA-256 of what it
// holds once the names it refers to are themselves renamed), so that any host
// can let browsers keep it for ever; each reference to the old name in the
// site's text files is rewritten, and the service worker is given the list of
// files to keep and a version that changes with any of them.
//
//   node stamp.mjs OUT_DIR FILE...
//
// OUT_DIR is emptied first: no file of an older build is left behind.
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';

const [outDir, ...inputs] = process.argv.slice(2);
if (!outDir || inputs.length === 0) {
  console.error('usage: node stamp.mjs OUT_DIR FILE...');
  process.exit(2);
}
const unstamped = new Set(['index.html', 'sw.js']);
const textual = /\.(html|js|css|json|webmanifest)$/;
const hashOf = (data) => crypto.createHash('sha256').update(data).digest('hex').slice(0, 12);
const escape = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
// A name as a whole word: not part of a longer file name.
const referenceTo = (name) => new RegExp(`(?<![\\w.-])${escape(name)}(?![\\w.-])`, 'g');

const files = new Map();  // name -> { data, text }
for (const input of inputs) {
  const name = path.basename(input);
  if (files.has(name)) throw new Error(`two files named ${name}`);
  const data = fs.readFileSync(input);
  files.set(name, { data, text: textual.test(name) ? data.toString('utf8') : null });
}

// Leaves first: a file is stamped once none of the files still to stamp is
// named in it, so that its hash covers the final names of what it loads.
const renamed = new Map();
const pending = new Set([...files.keys()].filter((n) => !unstamped.has(n)));
const mentions = (name, others) => {
  const { text } = files.get(name);
  return text !== null && [...others].some((o) => o !== name && referenceTo(o).test(text));
};
const rewrite = (name) => {
  const file = files.get(name);
  if (file.text === null) return;
  for (const [from, to] of renamed) file.text = file.text.replace(referenceTo(from), to);
  file.data = Buffer.from(file.text, 'utf8');
};
while (pending.size) {
  const ready = [...pending].filter((n) => !mentions(n, pending));
  if (ready.length === 0) throw new Error(`files naming each other: ${[...pending].join(' ')}`);
  for (const name of ready) {
    rewrite(name);
    const extension = path.extname(name);
    renamed.set(name, `${path.basename(name, extension)}.${hashOf(files.get(name).data)}${extension}`);
    pending.delete(name);
  }
}
for (const name of unstamped) if (files.has(name)) rewrite(name);

// The service worker's list: everything but itself, the page by its folder.
if (files.has('sw.js')) {
  const site = { version: '', files: ['./', ...[...renamed.values()].sort()] };
  site.version = hashOf(site.files.join('\n') + files.get('index.html').text);
  const sw = files.get('sw.js');
  const marker = /\/\*site\*\/[^]*?\/\*site\*\//;
  if (!marker.test(sw.text)) throw new Error('sw.js has no /*site*/ ... /*site*/ to fill in');
  sw.text = sw.text.replace(marker, JSON.stringify(site));
  sw.data = Buffer.from(sw.text, 'utf8');
}

fs.rmSync(outDir, { recursive: true, force: true });
fs.mkdirSync(outDir, { recursive: true });
for (const [name, file] of files) fs.writeFileSync(path.join(outDir, renamed.get(name) ?? name), file.data);
