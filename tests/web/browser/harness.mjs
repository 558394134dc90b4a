// What the page's tests share: the native references made in a temporary
// folder, the site and that folder served on 127.0.0.1, and Debian's Chromium
// driven headless.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';
import { serve } from '../../../apps/web/serve.mjs';

export const env = (name) => {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set`);
  return value;
};

export function fixtures() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vozizora-web-'));
  process.on('exit', () => fs.rmSync(dir, { recursive: true, force: true }));
  return dir;
}

// The native recorder's "N SCREEN DAC" lines, by frame.
export function nativeHashes(dir, extra = []) {
  const file = path.join(dir, 'native-hashes.txt');
  execFileSync(env('NATIVE_RECORD'), ['--quiet', ...extra, '--hashes', file], { stdio: ['ignore', 'ignore', 'inherit'] });
  const byFrame = new Map();
  for (const line of fs.readFileSync(file, 'utf8').split('\n')) {
    const [frame, screen, dac] = line.split(' ');
    if (frame) byFrame.set(Number(frame), `${screen} ${dac}`);
  }
  return byFrame;
}

export async function start(fixturesDir) {
  const server = await serve({ '/': env('SITE_DIR'), '/fixtures/': fixturesDir ?? env('SITE_DIR') });
  let browser;
  if (process.env.BROWSER === 'firefox') {
    // Debian's Firefox ESR, by hand: BROWSER=firefox node page_test.mjs CASE
    browser = await puppeteer.launch({
      browser: 'firefox',
      executablePath: process.env.FIREFOX || '/usr/bin/firefox-esr',
      headless: true,
      extraPrefsFirefox: { 'media.autoplay.default': 0, 'media.autoplay.blocking_policy': 0 },
    });
  } else {
    // Shared memory in /tmp rather than a container's small /dev/shm.
    const args = ['--autoplay-policy=no-user-gesture-required', '--mute-audio', '--disable-dev-shm-usage'];
    // Chromium's sandbox refuses to run as root; anyone else keeps it.
    if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
    browser = await puppeteer.launch({
      executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
      headless: true,
      args,
    });
  }
  const page = await browser.newPage();
  await page.setViewport({ width: 960, height: 720 });
  const problems = [];
  page.on('console', (m) => {
    if (m.type() === 'error') problems.push(`console error: ${m.text()}`);
  });
  page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
  page.on('requestfailed', (r) => problems.push(`request failed: ${r.url()}`));
  page.on('request', (r) => {
    if (!r.url().startsWith(server.url) && !r.url().startsWith('data:')) problems.push(`request to another site: ${r.url()}`);
  });
  const stop = async () => {
    await browser.close();
    server.close();
  };
  return { server, browser, page, problems, stop };
}

export async function openReady(page, url) {
  await page.goto(url);
  await page.waitForFunction(() => window.vozizora && window.vozizora.state === 'ready', { timeout: 30000 });
}

// Holds a key as a person would, long enough for the show's next frames to
// see it (a press and release within one frame leaves only the release).
export async function holdKey(page, key, ms = 150) {
  await page.keyboard.down(key);
  await new Promise((r) => setTimeout(r, ms));
  await page.keyboard.up(key);
}

export function check(failures, ok, message) {
  if (!ok) failures.push(message);
}

export function finish(name, failures) {
  if (failures.length) {
    console.error(`${name}: ${failures.length} failure(s)`);
    for (const f of failures.slice(0, 20)) console.error('  ' + f);
    process.exit(1);
  }
  console.log(`${name}: passed`);
}

// When frame n begins, in seconds from the start of frame 1: the VGA's
// 1796 / 125875 s a frame.
const frameDueAt = (frame) => (frame - 1) * 1796 / 125875;

// Every drawn frame against the native list: in order, each once, none past
// `last`, none before its moment, each with the native hashes of its frame.
export function checkDrawn(failures, drawn, native, last) {
  let previous = 0;
  for (const [frame, hashes, heard] of drawn) {
    if (frame <= previous) failures.push(`frame ${frame} drawn after frame ${previous}`);
    if (frame > last) failures.push(`frame ${frame} drawn, past the show's last frame ${last}`);
    if (!(heard >= frameDueAt(frame))) {
      failures.push(`frame ${frame} drawn at ${heard?.toFixed(4)} s, before its moment ${frameDueAt(frame).toFixed(4)} s`);
    }
    const want = native.get(frame);
    if (hashes !== want) failures.push(`frame ${frame}: drawn ${hashes}, native ${want}`);
    previous = frame;
  }
}
