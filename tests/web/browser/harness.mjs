// SPDX-License-Identifier: GPL-3.0-or-later
// What the page's tests share: the native references made in a temporary
// folder, the site and that folder served on 127.0.0.1, a private PulseAudio
// null sink for the browser to play into, and the browser driven headless:
// Debian's Chromium, or its Firefox ESR with BROWSER=firefox (each case is run
// in both; `engine` says which this run drives).
import { execFileSync, spawn } from 'node:child_process';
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

export const engine = process.env.BROWSER === 'firefox' ? 'firefox' : 'chromium';
// SOUND=none: no sound server for the browser (and Chromium muted), so the
// page plays without sound as on a machine with no sound device (by hand
// only: the controls case then fails, having no samples to measure).
export const withSound = process.env.SOUND !== 'none';

// Inputs the two drivers spell each their own way: Firefox's takes 'Enter'
// for the keypad's Enter (code NumpadEnter) and sends the main one as the
// WebDriver Return key; a double-click is a click of count 2 for both.
export const mainEnter = engine === 'firefox' ? '\uE006' : 'Enter';
export const doubleClick = (page, selector) => page.click(selector, { count: 2 });

// The site's name for one of its files: all but index.html and sw.js carry
// their content's hash (drone-worklet.js is drone-worklet.0123456789ab.js).
export function siteFile(name) {
  const extension = path.extname(name);
  const stamped = new RegExp(`^${path.basename(name, extension).replace(/[.-]/g, '\\$&')}\\.[0-9a-f]{12}\\${extension}$`);
  const found = fs.readdirSync(env('SITE_DIR')).filter((f) => f === name || stamped.test(f));
  if (found.length !== 1) throw new Error(`${name}: ${found.length} files of that name in ${env('SITE_DIR')}`);
  return found[0];
}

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

// The drone's references in `dir`, for the page to fetch as fixtures/...:
// native.f32, the native recorder's drone, and writes.u32, the whole show's
// register writes as (frame, register << 8 | value) pairs.
export function droneFixtures(dir) {
  execFileSync(env('NATIVE_DRONE'), [path.join(dir, 'native.f32')], { stdio: 'ignore' });
  execFileSync(process.execPath, [env('WASM_RECORD'), '--writes', path.join(dir, 'writes.txt')], { stdio: 'ignore' });
  const words = [];
  for (const line of fs.readFileSync(path.join(dir, 'writes.txt'), 'utf8').split('\n')) {
    const [frame, reg, value] = line.split(' ');
    if (frame) words.push(Number(frame), (parseInt(reg, 16) << 8) | parseInt(value, 16));
  }
  fs.writeFileSync(path.join(dir, 'writes.u32'), Buffer.from(new Uint32Array(words).buffer));
}

// CPU ticks (user and system) of every process under the browser's process
// `root`, and of those among them that run pages (Chromium's renderers,
// Firefox's content processes; those are children of its fork server, so the
// tree is walked a few levels up).
export function cpuTicks(root) {
  const pageProcess = engine === 'firefox' ? '-isForBrowser' : '--type=renderer';
  const processes = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const cmdline = fs.readFileSync(`/proc/${entry}/cmdline`, 'utf8');
      processes.set(Number(entry), { parent: Number(fields[1]), ticks: Number(fields[11]) + Number(fields[12]),
                                     renderer: cmdline.includes(pageProcess) });
    } catch { /* gone */ }
  }
  const inTree = (pid) => {
    for (let p = pid, hops = 0; p > 1 && hops < 10; p = processes.get(p)?.parent ?? 0, hops++) if (p === root) return true;
    return false;
  };
  let all = 0, renderer = 0;
  for (const [pid, info] of processes) {
    if (!inTree(pid)) continue;
    all += info.ticks;
    if (info.renderer) renderer += info.ticks;
  }
  return { all, renderer };
}

// A PulseAudio server of this process's own, with nothing but a null sink:
// the browsers play into it as into a sound card, with no sound heard and none
// of the machine's own audio touched. Started with the first browser, stopped
// with the last (and at exit whatever happens).
let pulse = null;
let pulseUsers = 0;
process.on('exit', () => {
  if (!pulse) return;
  pulse.child.kill('SIGTERM');
  fs.rmSync(pulse.dir, { recursive: true, force: true });
});
async function startPulse() {
  // A server that is not there: the machine's own is not used either.
  if (!withSound) return { PULSE_SERVER: `unix:${path.join(os.tmpdir(), 'vozizora-no-sound', 'native')}` };
  pulseUsers++;
  if (pulse) return pulse.env;
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vozizora-pulse-'));
  const socket = path.join(dir, 'native');
  const own = { PULSE_RUNTIME_PATH: path.join(dir, 'run'), PULSE_STATE_PATH: path.join(dir, 'state'),
                XDG_CONFIG_HOME: path.join(dir, 'config'), HOME: dir };
  const args = [
    '--daemonize=no', '--system=false', '-n', '--exit-idle-time=-1', '--log-level=error', '--log-target=stderr',
    `--load=module-native-protocol-unix auth-anonymous=1 socket=${socket}`,
    // Without rewinds the null sink renders in blocks of at most 50 ms; with
    // them an idle one sleeps through 2-second blocks, and a stream that
    // joins waits for the one under way before it is read at all: the
    // browsers' audio clocks stood still for a second or more after a start.
    '--load=module-null-sink sink_name=vozizora_null norewinds=1', '--load=module-always-sink',
  ];
  // Under a shell that ends it when asked (TERM) or when this process is gone,
  // however it went: no sound server outlives its test.
  const watch = `pulseaudio "$@" & p=$!; trap 'kill $p' TERM; ` +
                `while kill -0 ${process.pid} 2>/dev/null && kill -0 $p 2>/dev/null; do sleep 0.5; done; kill $p 2>/dev/null; wait $p`;
  const child = spawn('sh', ['-c', watch, 'sh', ...args], { env: { ...process.env, ...own }, stdio: ['ignore', 'ignore', 'inherit'] });
  const exited = new Promise((resolve) => {
    child.on('exit', resolve);
    child.on('error', (e) => resolve(e.message));
  });
  pulse = { child, dir, env: { PULSE_SERVER: `unix:${socket}`, PULSE_RUNTIME_PATH: own.PULSE_RUNTIME_PATH }, exited };
  for (let waited = 0; !fs.existsSync(socket); waited += 50) {
    const early = await Promise.race([exited, new Promise((r) => setTimeout(() => r(undefined), 50))]);
    if (early !== undefined || waited > 10000) throw new Error(`pulseaudio did not start: ${early ?? 'no socket in 10 s'}`);
  }
  return pulse.env;
}
// The streams playing into the null sink now, as pactl lists them ("ID SINK
// MODULE CLIENT FORMAT..." lines): a browser playing sound has one.
export function soundStreams() {
  if (!pulse) return [];
  const out = execFileSync('pactl', ['list', 'short', 'sink-inputs'], { env: { ...process.env, ...pulse.env } });
  return out.toString().split('\n').filter(Boolean);
}

async function stopPulse() {
  if (!withSound || --pulseUsers > 0 || !pulse) return;
  const { child, dir, exited } = pulse;
  pulse = null;
  child.kill('SIGTERM');
  await exited;
  fs.rmSync(dir, { recursive: true, force: true });
}

async function launch(sound) {
  const launchEnv = { ...process.env, ...sound };
  if (engine === 'firefox') {
    return puppeteer.launch({
      browser: 'firefox',
      executablePath: process.env.FIREFOX || '/usr/bin/firefox-esr',
      headless: true,
      env: launchEnv,
      extraPrefsFirefox: { 'media.autoplay.default': 0, 'media.autoplay.blocking_policy': 0,
                           'full-screen-api.allow-trusted-requests-only': false },
    });
  }
  // Shared memory in /tmp rather than a container's small /dev/shm.
  const args = ['--autoplay-policy=no-user-gesture-required', '--disable-dev-shm-usage'];
  if (!withSound) args.push('--mute-audio');
  // Chromium's sandbox refuses to run as root; anyone else keeps it.
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return puppeteer.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium', headless: true, args, env: launchEnv });
}

// The site (SITE_DIR, or options.site) served with fixturesDir under
// /fixtures/, and a browser with a page open on nothing yet.
export async function start(fixturesDir, options = {}) {
  const site = options.site ?? env('SITE_DIR');
  const server = await serve({ '/': site, '/fixtures/': fixturesDir ?? site });
  const browser = await launch(await startPulse());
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
    server.closeAllConnections();
    await stopPulse();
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
