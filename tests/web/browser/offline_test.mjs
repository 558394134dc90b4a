// SPDX-License-Identifier: GPL-3.0-or-later
// The site as an installable page that plays offline, in the engine BROWSER
// names (Chromium unless firefox):
//   node offline_test.mjs
// with SITE_DIR in the environment. Checks the assembled site (its size, its
// manifest and icons, the service worker's list), then in the browser: a first
// visit, the server stopped, a reload that plays; and a new build of the site
// taken up on the next visit, its old files dropped, and played offline too.
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { check, engine, env, finish, fixtures, openReady, soundStreams, start, withSound } from './harness.mjs';

const failures = [];
const siteDir = env('SITE_DIR');
const names = fs.readdirSync(siteDir);

// ---- the assembled site ------------------------------------------------------

const gzipped = names.reduce((sum, n) => sum + zlib.gzipSync(fs.readFileSync(path.join(siteDir, n)), { level: 9 }).length, 0);
check(failures, gzipped < 200 * 1024, `the site is ${gzipped} bytes gzipped, over 200 KB`);
console.log(`offline: the site is ${names.length} files, ${(gzipped / 1024).toFixed(1)} KB gzipped`);

const stamped = /^[\w-]+\.[0-9a-f]{12}\.\w+$/;
for (const n of names) {
  check(failures, n === 'index.html' || n === 'sw.js' || stamped.test(n), `${n} carries no content hash in its name`);
}
const sw = fs.readFileSync(path.join(siteDir, 'sw.js'), 'utf8');
const listed = JSON.parse(sw.match(/const site = (\{.*?\});/)[1]);
const want = ['./', ...names.filter((n) => n !== 'index.html' && n !== 'sw.js')].sort();
check(failures, JSON.stringify([...listed.files].sort()) === JSON.stringify(want),
      `the service worker keeps ${listed.files}, want ${want}`);

const manifestName = names.find((n) => n.startsWith('manifest.'));
const manifest = JSON.parse(fs.readFileSync(path.join(siteDir, manifestName), 'utf8'));
check(failures, manifest.name === 'vozizora' && manifest.orientation === 'landscape' &&
      manifest.theme_color === '#000000' && manifest.start_url === './', `manifest ${JSON.stringify(manifest)}`);
for (const icon of manifest.icons) {
  const file = path.join(siteDir, icon.src);
  if (!fs.existsSync(file)) {
    failures.push(`manifest icon ${icon.src} is not in the site`);
    continue;
  }
  const png = fs.readFileSync(file);
  const size = `${png.readUInt32BE(16)}x${png.readUInt32BE(20)}`;
  check(failures, size === icon.sizes, `${icon.src} is ${size}, the manifest says ${icon.sizes}`);
}
check(failures, manifest.icons.some((i) => i.sizes === '192x192') && manifest.icons.some((i) => i.sizes === '512x512'),
      'the manifest has no 192 and 512 pixel icons');

// ---- in the browser ----------------------------------------------------------

// The site's own copy, so that a new build can be put in its place.
const copy = path.join(fixtures(), 'site');
fs.cpSync(siteDir, copy, { recursive: true });

// Loads the page until its service worker controls it.
const firstVisit = async (page, url) => {
  await openReady(page, url);
  await page.evaluate(() => navigator.serviceWorker.ready);
  await page.reload();
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null, { timeout: 30000 });
};

// Loads the page with the server stopped; false (and says so) when it cannot.
const reopenOffline = (page, url, when) => openReady(page, url).then(() => true, (e) => {
  failures.push(`offline ${when} the page did not load: ${e.message.split('\n')[0]}`);
  return false;
});

// Plays a second or so, with its sound in the null sink (unless SOUND=none);
// says what went wrong, if anything.
const plays = async (page) => {
  await page.click('#play');
  const shown = await page.waitForFunction(() => window.vozizora.framesShown >= 40 || window.vozizora.state === 'failed',
                                           { timeout: 30000 }).then(() => true, () => false);
  const got = await page.evaluate(() => {
    const { state, audio, error, framesShown, framesDue, underruns } = window.vozizora;
    return { state, audio, error, framesShown, framesDue, underruns };
  });
  if (!shown) return `${got.framesShown} frames shown in 30 s: ${JSON.stringify(got)}`;
  if (got.state !== 'playing') return got.error || got.state;
  if (withSound && (got.audio !== 'playing' || soundStreams().length === 0)) return `no sound (audio ${got.audio}, streams ${soundStreams()})`;
  return null;
};

const { server, page, problems, stop } = await start(undefined, { site: copy });
try {
  await firstVisit(page, server.url);
  // The same build again, the server gone.
  server.close();
  server.closeAllConnections();
  if (await reopenOffline(page, server.url, 'after the first visit')) {
    const offline = await plays(page);
    check(failures, offline === null, `offline after the first visit the page did not play: ${offline}`);
  }
} finally {
  failures.push(...problems);
  await stop();
}

// A new build: another page and worker (a new version in the worker's list),
// put in place of the old one while a browser that has seen the old one is away.
{
  const { server, page, problems, stop } = await start(undefined, { site: copy });
  try {
    await firstVisit(page, server.url);
    const oldCaches = await page.evaluate(() => caches.keys());
    const index = path.join(copy, 'index.html');
    fs.writeFileSync(index, fs.readFileSync(index, 'utf8').replace('<title>', '<meta name="build" content="2">\n<title>'));
    const worker = path.join(copy, 'sw.js');
    fs.writeFileSync(worker, fs.readFileSync(worker, 'utf8').replace(`"version":"${listed.version}"`, `"version":"${listed.version}2"`));
    const newCache = `vozizora-${listed.version}2`;
    await openReady(page, server.url);
    const build = () => page.evaluate(() => document.querySelector('meta[name=build]')?.content ?? '1');
    check(failures, (await build()) === '2', `the first visit after the new build shows build ${await build()}`);
    await page.waitForFunction((name) => caches.keys().then((k) => k.length === 1 && k[0] === name), { timeout: 30000 }, newCache)
      .catch(async () => failures.push(`after the new build the caches are ${await page.evaluate(() => caches.keys())}, ` +
                                       `want only ${newCache} (before: ${oldCaches})`));
    server.close();
    server.closeAllConnections();
    if (await reopenOffline(page, server.url, 'after the new build')) {
      check(failures, (await build()) === '2', `offline after the new build the page is build ${await build()}`);
      const offline = await plays(page);
      check(failures, offline === null, `offline after the new build the page did not play: ${offline}`);
    }
  } finally {
    failures.push(...problems);
    await stop();
  }
}

finish(`offline (${engine})`, failures);
