// SPDX-License-Identifier: GPL-3.0-or-later
// The drone as the page plays it: the worklet fed by the states worker's
// samples, rendered offline (suspended every few thousand samples so that the
// two threads' messages flow as in a real play), against the native drone
// sample for sample: from the start, from a link's frame, across seeks, and
// after an Esc, where the show's own writes take over (there against the
// worklet's own emulation of the same writes, past the recorder's last sample);
// and the drone the worker keeps for a later visit, taken when whole, refused
// when damaged.
//
//   node drone_feed_test.mjs
// with SITE_DIR, NATIVE_DRONE and WASM_RECORD in the environment.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { check, env, finish, fixtures, openReady, siteFile, start } from './harness.mjs';

// The page's register writes for a key script, as the page sends them:
// frame made in, register << 8 | value.
function writeWords(dir, name, extra) {
  const file = path.join(dir, `${name}.txt`);
  execFileSync(process.execPath, [env('WASM_RECORD'), ...extra, '--writes', file], { stdio: 'ignore' });
  const words = [];
  for (const line of fs.readFileSync(file, 'utf8').split('\n')) {
    const [frame, reg, value] = line.split(' ');
    if (frame) words.push(Number(frame), (parseInt(reg, 16) << 8) | parseInt(value, 16));
  }
  fs.writeFileSync(path.join(dir, `${name}.u32`), Buffer.from(new Uint32Array(words).buffer));
}

// Runs in the page: one offline play of the fed worklet. `play`: { writes (a
// fixture's name), seconds, first (a link's frame, or 1), seeks: [[context
// sample, frame, at]], built: whether the worker's pass is over first, pace:
// milliseconds at each suspension (82 is real time), fresh: whether the drone
// an earlier play kept is dropped first }; returns the samples, where the
// first quantum was, and whether the worker took the kept drone.
async function playFed(files, play) {
  const load = async (url) => (await fetch(url)).arrayBuffer();
  const writes = new Uint32Array(await load(`fixtures/${play.writes}.u32`));
  const uninterrupted = new Uint32Array(await load('fixtures/whole.u32'));
  if (play.fresh) {
    await new Promise((resolve, reject) => {
      const deleting = indexedDB.deleteDatabase('vozizora-drone');
      deleting.onsuccess = resolve;
      deleting.onerror = () => reject(deleting.error);
    });
  }
  const worker = new Worker(files.worker);
  let kept = null;
  let storing = null;
  const stored = new Promise((resolve) => (storing = resolve));
  const built = new Promise((resolve, reject) => {
    worker.onmessage = (e) => {
      if (e.data.type === 'built') kept = e.data.kept, resolve();
      else if (e.data.type === 'stored') storing();
      else if (e.data.type === 'failed') reject(new Error(e.data.error));
    };
  });
  // The worker takes each write with the frame it sounds from: the next.
  worker.postMessage({ type: 'load', wasm: await load(files.fm),
                       words: uninterrupted.map((word, i) => (i % 2 === 0 ? word + 1 : word)) });
  // Keeping the drone made takes the worker a moment that a fast offline
  // render would find it away for.
  if (play.built) await built;
  if (play.built && !kept) await stored;
  const length = Math.round(play.seconds * 49716);
  const context = new OfflineAudioContext(1, length, 49716);
  await context.audioWorklet.addModule(files.worklet);
  const seek = play.first > 1 ? { id: 1, frame: play.first, at: 0 } : null;
  const node = new AudioWorkletNode(context, 'vozizora-drone', {
    numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [1],
    processorOptions: { wasm: null, writes, seek, feed: true },
  });
  let first = null;
  const seeked = [];
  node.port.onmessage = (e) => {
    if (e.data.type === 'started') first = e.data.frame;
    else if (e.data.type === 'seeked') seeked.push(e.data.id);
  };
  const channel = new MessageChannel();
  worker.postMessage({ type: 'feed', port: channel.port1 }, [channel.port1]);
  node.port.postMessage({ type: 'feed', port: channel.port2 }, [channel.port2]);
  node.connect(context.destination);
  // A pause every 4096 samples for the messages; the seeks at theirs.
  const seeks = [...play.seeks];
  for (let at = 4096; at < length; at += 4096) {
    context.suspend(at / 49716).then(async () => {
      while (seeks.length && seeks[0][0] <= context.currentTime * 49716 + 1) {
        const [, frame, ahead] = seeks.shift();
        node.port.postMessage({ type: 'seek', id: 2 + seeks.length, frame, at: Math.round(context.currentTime * 49716) - first + ahead });
      }
      await new Promise((r) => setTimeout(r, play.pace));
      context.resume();
    });
  }
  const rendered = (await context.startRendering()).getChannelData(0);
  worker.terminate();
  return { first, seeked, kept, samples: Array.from(rendered) };
}

// Runs in the page: the kept drone's sample `at` changed by one step.
async function damageKept(at) {
  const db = await new Promise((resolve, reject) => {
    const opening = indexedDB.open('vozizora-drone');
    opening.onsuccess = () => resolve(opening.result);
    opening.onerror = () => reject(opening.error);
  });
  await new Promise((resolve, reject) => {
    const store = db.transaction('drone', 'readwrite').objectStore('drone');
    const getting = store.get('drone');
    getting.onsuccess = () => {
      const record = getting.result;
      record.sound[at] += 1 / 32768;
      const putting = store.put(record, 'drone');
      putting.onsuccess = resolve;
      putting.onerror = () => reject(putting.error);
    };
    getting.onerror = () => reject(getting.error);
  });
  db.close();
}

// Runs in the page: the worklet's own emulation of the same writes, offline.
async function playEmulated(files, play) {
  const load = async (url) => (await fetch(url)).arrayBuffer();
  const writes = new Uint32Array(await load(`fixtures/${play.writes}.u32`));
  const context = new OfflineAudioContext(1, Math.round(play.seconds * 49716), 49716);
  await context.audioWorklet.addModule(files.worklet);
  const node = new AudioWorkletNode(context, 'vozizora-drone', {
    numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [1],
    processorOptions: { wasm: await load(files.fm), writes },
  });
  node.connect(context.destination);
  return Array.from((await context.startRendering()).getChannelData(0));
}

const firstSample = (frame) => Math.floor((frame - 1) * 49716 * 1796 / 125875);

// got[from + i] against want[wantFrom + i] for `count` samples, the first
// `fade` of them faded in as after a seek; the first mismatch, or null.
function mismatch(got, from, want, wantFrom, count, fade) {
  for (let i = 0; i < count; i++) {
    const w = i < fade ? Math.fround(want[wantFrom + i] * (i / 497)) : want[wantFrom + i];
    // The samples come out of the page as JSON, where -0 is 0.
    if (got[from + i] !== w) return { i, got: got[from + i], want: w };
  }
  return null;
}

const failures = [];
const dir = fixtures();
execFileSync(env('NATIVE_DRONE'), [path.join(dir, 'native.f32')], { stdio: 'ignore' });
execFileSync(env('NATIVE_DRONE'), ['--esc-at', '1000', path.join(dir, 'native-esc.f32')], { stdio: 'ignore' });
const native = new Float32Array(fs.readFileSync(path.join(dir, 'native.f32')).buffer.slice(0));
const nativeEsc = new Float32Array(fs.readFileSync(path.join(dir, 'native-esc.f32')).buffer.slice(0));
writeWords(dir, 'whole', []);
writeWords(dir, 'esc', ['--esc-at', '1000']);

const { server, page, problems, stop } = await start(dir);
try {
  await openReady(page, server.url);
  const files = { worker: siteFile('drone-states.js'), worklet: siteFile('drone-worklet.js'), fm: siteFile('vozizora-fm.wasm') };
  // The first seconds in real time with the worker's pass only just begun, as
  // after an early click: the worklet asks ahead of it; the whole show; then
  // the whole show again as a later visit plays it, from the drone the first
  // kept; and once more after that copy is damaged, which is refused.
  const plays = [['an early start', 4, false, 82, 'fresh'], ['the whole show', native.length / 49716 + 0.2, true, 2, 'fresh'],
                 ['a later visit', native.length / 49716 + 0.2, true, 2, 'kept'],
                 ['a damaged kept copy', native.length / 49716 + 0.2, true, 2, 'damaged']];
  for (const [name, seconds, built, pace, store] of plays) {
    if (store === 'damaged') await page.evaluate(damageKept, 3000000);
    const r = await page.evaluate(playFed, files, { writes: 'whole', seconds, first: 1, seeks: [], built, pace, fresh: store === 'fresh' });
    check(failures, r.first !== null, `${name}: the worklet never started`);
    const m = mismatch(r.samples, r.first, native, 0, Math.min(native.length, r.samples.length - r.first), 0);
    check(failures, !m, m && `${name}: sample ${m.i} is ${m.got}, want ${m.want}`);
    if (built) check(failures, r.kept === (store === 'kept'), `${name}: the kept drone was ${r.kept ? '' : 'not '}taken`);
  }
  // A link's frame, then seeks back and forth (their samples mid-chunk), one
  // to the last frame, and the two samples' worth of play between them.
  const table = [
    { name: 'a link to frame 2861', first: 2861, seeks: [] },
    { name: 'seeks', first: 1, seeks: [[20000, 4381, 1500], [60000, 26, 3000], [100000, 5580, 700], [140000, 1000, 0]] },
  ];
  for (const { name, first, seeks } of table) {
    const r = await page.evaluate(playFed, files, { writes: 'whole', seconds: 4, first, seeks, built: true, pace: 30 });
    check(failures, r.first !== null, `${name}: the worklet never started`);
    if (r.first === null) continue;
    // Each stretch: from its moment to the next seek's message.
    const stretches = [[0, first, first > 1 ? 497 : 0]];
    for (const [sample, frame, ahead] of seeks) {
      const at = Math.ceil(sample / 4096) * 4096 + ahead;  // the suspension the seek was posted in
      stretches.push([at - r.first, frame, 497]);
    }
    for (let k = 0; k < stretches.length; k++) {
      const [at, frame, fade] = stretches[k];
      const end = k + 1 < stretches.length ? Math.ceil(seeks[k][0] / 4096) * 4096 - r.first : r.samples.length - r.first;
      const count = Math.min(end - at, native.length - firstSample(frame));
      const m = mismatch(r.samples, r.first + at, native, firstSample(frame), count, fade);
      check(failures, !m, m && `${name}: from frame ${frame}, sample ${m.i} after its moment is ${m.got}, want ${m.want}`);
    }
    check(failures, r.seeked.length === seeks.length + (first > 1 ? 1 : 0), `${name}: ${r.seeked.length} seeks done`);
  }
  // An Esc at frame 1000: the uninterrupted samples up to the recorder's last,
  // then the show's own, as the worklet's emulation of its writes plays them.
  {
    const seconds = nativeEsc.length / 49716 + 0.4;
    const r = await page.evaluate(playFed, files, { writes: 'esc', seconds, first: 1, seeks: [], built: true, pace: 2 });
    const own = await page.evaluate(playEmulated, files, { writes: 'esc', seconds });
    let m = mismatch(r.samples, r.first, nativeEsc, 0, nativeEsc.length, 0);
    check(failures, !m, m && `Esc at 1000: sample ${m.i} is ${m.got}, want the recorder's ${m.want}`);
    const after = Math.min(r.samples.length - r.first, own.length) - nativeEsc.length;
    m = mismatch(r.samples, r.first + nativeEsc.length, own, nativeEsc.length, after, 0);
    check(failures, !m, m && `Esc at 1000: sample ${m.i} after the recorder's last is ${m.got}, want ${m.want}`);
  }
} finally {
  failures.push(...problems);
  await stop();
}
finish('drone feed', failures);
