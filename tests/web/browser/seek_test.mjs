// SPDX-License-Identifier: GPL-3.0-or-later
// Seeking on the page, one case per run:
//   node seek_test.mjs link|bad-link|drag|keys|sound
// with SITE_DIR, NATIVE_RECORD, NATIVE_DRONE and WASM_RECORD in the environment.
import { check, droneFixtures, finish, fixtures, nativeHashes, openReady, siteFile, start, withSound } from './harness.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const frameDueAt = (frame) => (frame - 1) * 1796 / 125875;
const drawnCount = (page) => page.evaluate(() => window.vozizora.drawn.length);
const waitDrawnAfter = (page, count, timeout = 10000) =>
  page.waitForFunction((n) => window.vozizora.drawn.length > n, { timeout, polling: 10 }, count);

// Every drawn frame has the recorder's hashes, and each one drawn after the
// one before it but where a seek went back.
function checkHashes(failures, drawn, native) {
  let bad = 0;
  for (const [frame, hashes, seconds] of drawn) {
    if (hashes !== native.get(frame) && bad++ === 0) failures.push(`frame ${frame}: drawn ${hashes}, native ${native.get(frame)}`);
    if (!(seconds >= frameDueAt(frame) - 1e-9) && bad++ === 0) {
      failures.push(`frame ${frame} drawn at ${seconds} s, before its moment ${frameDueAt(frame)} s`);
    }
  }
  if (bad > 1) failures.push(`${bad} drawn frames wrong in all`);
}

async function play(page) {
  await page.click('#play');
  await page.waitForFunction(() => window.vozizora.framesShown >= 1, { timeout: 10000 });
  await sleep(200);
}

const cases = {
  // A link to a moment opens ready to play from there, and plays from it.
  async link() {
    const failures = [];
    const native = nativeHashes(fixtures());
    const { server, page, problems, stop } = await start();
    try {
      const table = [['#f=4381', 4381], ['#t=62.5', 4381], ['#t=62', 4346], ['#t=1:02.5', 4381], ['#t=0:30s', 0],
                     ['#f=1', 1], ['#f=5580', 5580], ['#t=0', 1]];
      // A query of its own for each, so that each is a new load of the page.
      for (const [i, [fragment, want]] of table.entries()) {
        await openReady(page, `${server.url}?${i}${fragment}`);
        const ready = await page.evaluate(() => ({ from: window.vozizora.startFrame, note: document.querySelector('#note').hidden ? '' : document.querySelector('#note').textContent }));
        if (want === 0) {
          check(failures, ready.from === 1 && ready.note.includes('passed over'), `${fragment}: starts at ${ready.from}, note '${ready.note}'`);
          continue;
        }
        check(failures, ready.from === want && ready.note === '', `${fragment}: ready at frame ${ready.from}, want ${want}; note '${ready.note}'`);
        await play(page);
        const drawn = await page.evaluate(() => window.vozizora.drawn);
        check(failures, drawn[0][0] === want, `${fragment}: first frame drawn ${drawn[0][0]}, want ${want}`);
        checkHashes(failures, drawn, native);
        if (want === 5580) continue;  // the show has ended
        // The sound comes back from the chip's state for a frame just after.
        if (withSound && want > 1) {
          const back = await page.waitForFunction(() => window.vozizora.soundSeeks.some(([, how]) => how === 'seeked'),
                                                  { timeout: 10000, polling: 50 }).then(() => true, () => false);
          const seeks = await page.evaluate(() => window.vozizora.soundSeeks);
          check(failures, back && seeks.at(-1)[0] >= want, `${fragment}: the sound's seeks ${JSON.stringify(seeks)}`);
        }
        // The link to the frame on screen gives it back.
        await page.evaluate(() => document.querySelector('#pause').click());
        const copied = await page.evaluate(() => {
          document.querySelector('#copy-link').click();
          return [window.vozizora.link, window.vozizora.drawn.at(-1)[0]];
        });
        check(failures, copied[0] && copied[0].endsWith(`#f=${copied[1]}`), `${fragment}: link ${copied[0]} for frame ${copied[1]}`);
      }
    } finally {
      failures.push(...problems);
      await stop();
    }
    finish('link', failures);
  },

  // A fragment that is no moment is passed over with a note, never an error.
  async 'bad-link'() {
    const failures = [];
    const { server, page, problems, stop } = await start();
    try {
      const table = ['#t=abc', '#f=0', '#f=5581', '#f=62.5', '#t=99:00', '#t=', '#x=3', '#t=1e3', '#t=%ff'];
      for (const [i, fragment] of table.entries()) {
        await openReady(page, `${server.url}?${i}${fragment}`);
        const seen = await page.evaluate(() => ({ from: window.vozizora.startFrame, note: document.querySelector('#note').hidden ? '' : document.querySelector('#note').textContent }));
        check(failures, seen.from === 1 && seen.note.includes('passed over'), `${fragment}: starts at ${seen.from}, note '${seen.note}'`);
      }
    } finally {
      failures.push(...problems);
      await stop();
    }
    finish('bad-link', failures);
  },

  // A drag along the timeline draws the show's frames under the pointer; a
  // click jumps.
  async drag() {
    const failures = [];
    const native = nativeHashes(fixtures());
    const { server, page, problems, stop } = await start();
    try {
      await openReady(page, server.url);
      await play(page);
      await page.mouse.move(480, 360);
      const box = await (await page.$('#timeline .timeline-track')).boundingBox();
      const y = box.y + box.height / 2;
      const x = (f) => box.x + (box.width * (f - 1)) / 5579;
      const before = await drawnCount(page);
      await page.mouse.move(x(500), y);
      await page.mouse.down();
      const seen = new Set();
      for (let f = 500; f <= 5000; f += 150) {
        await page.mouse.move(x(f), y);
        await sleep(40);
        seen.add(await page.evaluate(() => window.vozizora.drawn.at(-1)[0]));
      }
      await page.mouse.up();
      await sleep(300);
      const drawn = await page.evaluate(() => window.vozizora.drawn);
      const last = drawn.at(-1)[0];
      check(failures, seen.size >= 10, `the drag showed only ${seen.size} different frames`);
      check(failures, last >= 4990 && last < 5100, `after the drag to about 5000, frame ${last} on screen`);
      checkHashes(failures, drawn.slice(before), native);
      // A click jumps there.
      await page.mouse.click(x(2000), y);
      await sleep(300);
      const clicked = await page.evaluate(() => window.vozizora.drawn.at(-1)[0]);
      check(failures, clicked >= 1990 && clicked < 2100, `after a click at about 2000, frame ${clicked} on screen`);
      checkHashes(failures, await page.evaluate(() => window.vozizora.drawn), native);
    } finally {
      failures.push(...problems);
      await stop();
    }
    finish('drag', failures);
  },

  // The timeline as a slider, by keyboard: the window's seek keys, paused and
  // playing, and the text a screen reader speaks.
  async keys() {
    const failures = [];
    const native = nativeHashes(fixtures());
    const { server, page, problems, stop } = await start();
    try {
      await openReady(page, server.url + '#f=1000');
      await play(page);
      await page.keyboard.press('KeyP');
      await sleep(100);
      const at = async () => page.evaluate(() => {
        const t = document.querySelector('#timeline');
        return { now: Number(t.getAttribute('aria-valuenow')), text: t.getAttribute('aria-valuetext'),
                 shown: window.vozizora.drawn.at(-1)[0], paused: window.vozizora.paused };
      });
      const start0 = (await at()).shown;
      // Each key from where the last one left, with the frame it must show.
      const table = [
        ['ArrowRight', {}, (f) => f + 351 - (frameDueAt(f + 351) > frameDueAt(f) + 5 ? 1 : 0)],
        ['ArrowLeft', {}, (f) => f - 350 - (frameDueAt(f - 350) > frameDueAt(f) - 5 ? 1 : 0)],
        ['ArrowRight', { shift: true }, (f) => f + 70 - (frameDueAt(f + 70) > frameDueAt(f) + 1 ? 1 : 0)],
        ['PageDown', {}, () => 2161],
        ['PageDown', {}, () => 2861],
        ['PageDown', {}, () => 2861],
        ['PageUp', {}, () => 2161],
        ['Comma', {}, (f) => f - 1],
        ['Comma', {}, (f) => f - 1],
        ['Home', {}, () => 1],
        ['PageUp', {}, () => 1],
      ];
      let frame = start0;
      for (const [key, mods, want] of table) {
        const expected = want(frame);
        await page.focus('#timeline');
        if (mods.shift) await page.keyboard.down('Shift');
        await page.keyboard.press(key);
        if (mods.shift) await page.keyboard.up('Shift');
        await page.waitForFunction((f) => window.vozizora.drawn.at(-1)[0] === f, { timeout: 3000, polling: 10 }, expected)
          .catch(() => {});
        const got = await at();
        const name = (mods.shift ? 'Shift+' : '') + key;
        check(failures, got.shown === expected && got.now === expected, `${name} from ${frame}: shows ${got.shown}, slider at ${got.now}, want ${expected}`);
        check(failures, got.paused, `${name}: no longer paused`);
        frame = got.shown;
      }
      const said = await page.evaluate(() => {
        const t = document.querySelector('#timeline');
        return [t.getAttribute('role'), t.getAttribute('aria-valuetext'), t.tabIndex];
      });
      check(failures, said[0] === 'slider' && said[2] === 0, `the timeline is ${said[0]}, tab index ${said[2]}`);
      check(failures, said[1] === '0:00 of 1:19, act one', `at frame 1 the timeline says '${said[1]}'`);
      // Playing on, from a seek.
      await page.keyboard.press('PageDown');
      await page.keyboard.press('KeyP');
      await sleep(500);
      const on = await at();
      check(failures, !on.paused && on.shown > 921 && on.text.endsWith('act two'), `playing from act two: frame ${on.shown}, '${on.text}'`);
      checkHashes(failures, await page.evaluate(() => window.vozizora.drawn), native);
    } finally {
      failures.push(...problems);
      await stop();
    }
    finish('keys', failures);
  },

  // The drone from a seek's state: silent, then the states worker's state for
  // the frame restored in the worklet, faded in over 497 samples, then every
  // sample the uninterrupted drone's.
  async sound() {
    const failures = [];
    const dir = fixtures();
    droneFixtures(dir);
    const { server, page, problems, stop } = await start(dir);
    try {
      await openReady(page, server.url);
      for (const frame of [1, 26, 1000, 2861, 4381, 5580]) {
        const result = await page.evaluate(async (frame, files) => {
          const load = async (url) => (await fetch(url)).arrayBuffer();
          const native = new Float32Array(await load('fixtures/native.f32'));
          const writes = new Uint32Array(await load('fixtures/writes.u32'));
          const worker = new Worker(files.worker);
          const state = await new Promise((resolve, reject) => {
            worker.onmessage = (e) => { if (e.data.type === 'state') resolve(e.data.state); else if (e.data.type === 'failed') reject(e.data.error); };
            worker.postMessage({ type: 'state', id: 1, frame });
            // The worker takes each write with the frame it sounds from: the next.
            const timed = writes.map((word, i) => (i % 2 === 0 ? word + 1 : word));
            load(files.fm).then((wasm) => worker.postMessage({ type: 'load', wasm, words: timed }));
          });
          worker.terminate();
          const first = Math.floor((frame - 1) * 49716 * 1796 / 125875);
          const length = Math.min(native.length - first, 49716);
          const context = new OfflineAudioContext(1, length, 49716);
          await context.audioWorklet.addModule(files.worklet);
          const node = new AudioWorkletNode(context, 'vozizora-drone', {
            numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [1],
            processorOptions: { wasm: await load(files.fm), writes, seek: { id: 1, frame, at: 0, state: new Uint8Array(state) } },
          });
          node.connect(context.destination);
          const got = (await context.startRendering()).getChannelData(0);
          for (let i = 0; i < length; i++) {
            const want = i < 497 ? Math.fround(native[first + i] * (i / 497)) : native[first + i];
            if (Object.is(got[i], want) || got[i] === want) continue;
            return { length, at: i, got: got[i], want };
          }
          return { length, at: -1 };
        }, frame, { worker: siteFile('drone-states.js'),
                    worklet: siteFile('drone-worklet.js'), fm: siteFile('vozizora-fm.wasm') });
        check(failures, result.at < 0, `sound from frame ${frame}: sample ${result.at} after the seek is ${result.got}, want ${result.want}`);
        check(failures, result.length > 0, `sound from frame ${frame}: nothing compared`);
      }
    } finally {
      failures.push(...problems);
      await stop();
    }
    finish('sound', failures);
  },
};

const name = process.argv[2];
if (!cases[name]) {
  console.error(`usage: node seek_test.mjs ${Object.keys(cases).join('|')}`);
  process.exit(2);
}
await cases[name]();
