// SPDX-License-Identifier: GPL-3.0-or-later
// The page in headless Chromium, one case per run:
//   node page_test.mjs load|screen|degrade|play-esc|drone|keys|controls|phone|esc-tap|hidden|replays
// with SITE_DIR, NATIVE_RECORD, NATIVE_DRONE and WASM_RECORD in the environment.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { KnownDevices } from 'puppeteer-core';
import {
  check, checkDrawn, doubleClick, droneFixtures, engine, env, finish, fixtures, holdKey, mainEnter, nativeHashes, openReady, siteFile, start,
} from './harness.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const lastDrawn = (page) => page.evaluate(() => window.vozizora.drawn.at(-1)?.[0] ?? 0);
const waitDrawn = (page, frame, timeout = 30000) =>
  page.waitForFunction((f) => (window.vozizora.drawn.at(-1)?.[0] ?? 0) >= f, { timeout, polling: 20 }, frame);
const waitDone = (page, timeout = 30000) =>
  page.waitForFunction(() => window.vozizora.state === 'done', { timeout });

// Every AudioWorkletNode's output also into an analyser before the viewer's
// gain, and every gain's into one after it: the level of the samples as made
// and as they leave. (Subclasses, not a patched AudioNode.prototype.connect,
// which Firefox does not survive.)
function tapLevels() {
  window.levelTaps = {};
  const tap = (node, name) => {
    const analyser = node.context.createAnalyser();
    analyser.fftSize = 4096;
    node.connect(analyser);
    window.levelTaps[name] = analyser;
  };
  const Context = window.AudioContext;
  window.AudioContext = class extends Context {
    createGain() {
      const gain = super.createGain();
      tap(gain, 'out');
      return gain;
    }
  };
  const Worklet = window.AudioWorkletNode;
  window.AudioWorkletNode = class extends Worklet {
    constructor(...args) {
      super(...args);
      tap(this, 'made');
    }
  };
  window.levels = () => {
    const rms = (analyser) => {
      const data = new Float32Array(analyser.fftSize);
      analyser.getFloatTimeDomainData(data);
      return Math.sqrt(data.reduce((sum, v) => sum + v * v, 0) / data.length);
    };
    return { made: rms(window.levelTaps.made), out: rms(window.levelTaps.out) };
  };
}

const cases = {
  // The title, a play control, no error and nothing from any other site.
  async load() {
    const failures = [];
    const { server, page, problems, stop } = await start();
    try {
      await openReady(page, server.url);
      const cover = await page.evaluate(() => ({
        title: document.querySelector('#cover h1').textContent,
        play: document.querySelector('#play').disabled === false,
        visible: !document.querySelector('#cover').hidden,
        focusable: document.querySelector('#screen').tabIndex === 0,
      }));
      check(failures, cover.title === 'vozizora', `title ${cover.title}`);
      check(failures, cover.play && cover.visible, 'no play control on the stage');
      check(failures, cover.focusable, 'the canvas cannot take the keyboard focus');
      // The same from a subfolder of the host.
      const sub = await start();
      try {
        await openReady(sub.page, sub.server.url.replace(/\/$/, '') + '/fixtures/');
        failures.push(...sub.problems);
      } finally {
        await sub.stop();
      }
    } finally {
      failures.push(...problems);
      await stop();
    }
    finish('load', failures);
  },

  // The picture as the largest 4:3 box of the page, centred and sharp; the
  // fullscreen button, F11, Alt+Enter and a double-click on the picture switch
  // fullscreen; the pointer hides while the show plays untouched.
  async screen() {
    const failures = [];
    const { server, page, problems, stop } = await start();
    const look = () => page.evaluate(() => {
      const r = document.querySelector('#screen').getBoundingClientRect();
      return { box: [r.x, r.y, r.width, r.height], fullscreen: document.fullscreenElement?.id ?? null,
               cursor: getComputedStyle(document.querySelector('#stage')).cursor,
               rendering: getComputedStyle(document.querySelector('#screen')).imageRendering };
    });
    const settle = () => new Promise((r) => setTimeout(r, 300));
    try {
      await openReady(page, server.url);
      for (const [width, height, want] of [[960, 720, [0, 0, 960, 720]], [1200, 600, [200, 0, 800, 600]],
                                           [600, 900, [0, 225, 600, 450]], [1001, 700, [34, 0, 933, 700]]]) {
        await page.setViewport({ width, height });
        const got = await look();
        const off = got.box.some((v, i) => Math.abs(v - want[i]) > 0.5);
        check(failures, !off, `in ${width}x${height} the picture is at ${got.box.map((v) => v.toFixed(1))}, want ${want}`);
        check(failures, got.rendering === 'pixelated', `picture scaled with image-rendering ${got.rendering}`);
      }
      await page.setViewport({ width: 960, height: 720 });
      const toggles = [
        ['the fullscreen button', () => page.click('#fullscreen')],
        ['F11', () => page.keyboard.press('F11')],
        ['Alt+Enter', async () => {
          await page.keyboard.down('Alt');
          await page.keyboard.press(mainEnter);
          await page.keyboard.up('Alt');
        }],
        ['a double-click on the picture', () => doubleClick(page, '#screen')],
      ];
      let fullscreen = false;
      for (const [name, toggle] of toggles) {
        // Keys go to the page, not to the button clicked last.
        await page.evaluate(() => document.activeElement?.blur());
        // The double-click needs the picture uncovered: the show playing.
        if (name.includes('double')) {
          // Keys that switch fullscreen do not start the show from the title.
          const state = await page.evaluate(() => window.vozizora.state);
          check(failures, state === 'ready', `the page is ${state} after the fullscreen keys on the title`);
          if (state === 'ready') await page.click('#play');
          await page.waitForFunction(() => window.vozizora.framesShown >= 5, { timeout: 30000 });
        }
        for (let i = 0; i < 2; i++) {
          await toggle();
          await settle();
          fullscreen = !fullscreen;
          const got = await look();
          check(failures, (got.fullscreen === 'stage') === fullscreen,
                `${name} left fullscreen ${got.fullscreen ? 'on' : 'off'}, want ${fullscreen ? 'on' : 'off'}`);
          check(failures, got.cursor !== 'none', `pointer hidden just after ${name}`);
        }
      }
      // The show playing untouched, the pointer hides with the bar.
      await sleep(2500);
      const idle = await look();
      check(failures, idle.cursor === 'none', `pointer ${idle.cursor} over the show playing untouched`);
    } finally {
      failures.push(...problems);
      await stop();
    }
    finish('screen', failures);
  },

  // Without WebAssembly one message on the stage; without Web Audio, or a
  // context that cannot have the chip's rate or never starts, the show plays
  // silently with a note.
  async degrade() {
    const failures = [];
    const cases = [
      ['without WebAssembly', () => { delete window.WebAssembly; }, /WebAssembly/],
      ['without an audio worklet', () => { delete window.AudioWorkletNode; }, /No Web Audio.*silently/],
      ['without the chip\'s rate', () => {
        const Context = window.AudioContext;
        window.AudioContext = class extends Context {
          constructor(options) {
            if (options && options.sampleRate) throw new DOMException('no such rate', 'NotSupportedError');
            super(options);
          }
        };
      }, /chip's rate.*silently/],
      ['with a context that never starts', () => {
        const Context = window.AudioContext;
        window.AudioContext = class extends Context {
          constructor(options) {
            super(options);
            this.suspend();
          }
          resume() { return new Promise(() => {}); }
        };
      }, /did not start.*silently/],
      // The worklet then emulates the chip itself: the show plays with sound.
      ['with a drone worker that fails', () => {
        const Real = window.Worker;
        window.Worker = class extends Real {
          constructor(url, ...rest) {
            super(String(url).includes('drone-states') ? '/fixtures/failing-worker.js' : url, ...rest);
          }
        };
      }, null],
    ];
    const dir = fixtures();
    fs.writeFileSync(path.join(dir, 'failing-worker.js'),
                     "onmessage = () => postMessage({ type: 'failed', error: 'no memory' });\n");
    for (const [name, setup, wantText] of cases) {
      const { server, page, problems, stop } = await start(dir);
      try {
        await page.evaluateOnNewDocument(setup);
        if (!wantText) await page.evaluateOnNewDocument(tapLevels);
        await page.goto(server.url);
        if (name === 'without WebAssembly') {
          await page.waitForFunction(() => window.vozizora.state === 'failed', { timeout: 30000 });
          const text = await page.$eval('#message', (e) => e.textContent);
          check(failures, wantText.test(text), `${name} the stage says "${text}"`);
        } else {
          await page.waitForFunction(() => window.vozizora.state === 'ready', { timeout: 30000 });
          await page.click('#play');
          const played = await page.waitForFunction(() => window.vozizora.framesShown >= 20, { timeout: 15000 })
            .then(() => true, () => false);
          const s = await page.evaluate(() => ({ audio: window.vozizora.audio, shown: window.vozizora.framesShown,
                                                 note: document.querySelector('#note').textContent }));
          check(failures, played, `${name}: ${s.shown} frames shown in 15 s`);
          if (wantText) {
            check(failures, s.audio === 'silent' && wantText.test(s.note), `${name}: audio ${s.audio}, note "${s.note}"`);
          } else {
            const level = await page.evaluate(() => window.levels().made);
            check(failures, s.audio === 'playing' && level > 0.01, `${name}: audio ${s.audio}, level ${level.toFixed(4)}`);
          }
        }
        failures.push(...problems);
      } finally {
        await stop();
      }
    }
    finish('degrade', failures);
  },

  // A click, some frames, Esc: every frame drawn is the native show's, one
  // frame's canvas equals the recorder's PNG, and the show ends on ".done.";
  // then played again.
  async ['play-esc']() {
    const failures = [];
    const dir = fixtures();
    const native = nativeHashes(dir);
    const { server, page, problems, stop } = await start(dir);
    try {
      await openReady(page, server.url);
      await page.evaluate(() => {
        window.vozizora.onDraw = (frame, canvas) => {
          if (window.captured || frame < 120) return;
          window.captured = { frame, pixels: canvas.getContext('2d').getImageData(0, 0, 320, 200).data };
        };
      });
      await page.click('#play');
      await page.waitForFunction(() => window.vozizora.framesShown >= 150, { timeout: 30000 });
      await holdKey(page, 'Escape');
      await page.waitForFunction(() => window.vozizora.state === 'done', { timeout: 30000 });
      const status = await page.evaluate(() => {
        const s = window.vozizora;
        return { drawn: s.drawn, exitStatus: s.exitStatus, audio: s.audio, late: s.lateWrites,
                 firstFrameMs: s.clickToFirstFrameMs, captured: window.captured && window.captured.frame };
      });
      const last = status.drawn.length ? status.drawn[status.drawn.length - 1][0] : 0;
      check(failures, status.drawn.length >= 150, `only ${status.drawn.length} frames drawn`);
      check(failures, status.exitStatus === 0, `exit status ${status.exitStatus}`);
      check(failures, last < 5580, `Esc did not end the show early (last frame ${last})`);
      checkDrawn(failures, status.drawn, native, 5580);
      check(failures, status.late === 0, `${status.late} register writes reached the drone late`);
      console.log(`drawn ${status.drawn.length} frames up to ${last}; audio ${status.audio}; ` +
                  `click to first frame ${status.firstFrameMs?.toFixed(1)} ms`);

      // The ".done." text screen: grey glyphs in the first six cells, black
      // everywhere else.
      const text = await page.evaluate(() => {
        const canvas = document.querySelector('#screen');
        const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
        let lit = 0, stray = 0, odd = 0;
        for (let i = 0; i < data.length; i += 4) {
          const x = (i / 4) % canvas.width, y = Math.floor(i / 4 / canvas.width);
          const grey = data[i] === 170 && data[i + 1] === 170 && data[i + 2] === 170;
          const black = data[i] === 0 && data[i + 1] === 0 && data[i + 2] === 0;
          if (!grey && !black) odd++;
          if (grey && (x >= 48 || y >= 16)) stray++;
          if (grey && x < 48 && y < 16) lit++;
        }
        return { width: canvas.width, height: canvas.height, lit, stray, odd };
      });
      check(failures, text.width === 640 && text.height === 400, `text screen ${text.width}x${text.height}`);
      check(failures, text.lit > 40 && text.stray === 0 && text.odd === 0,
            `text screen: ${text.lit} lit pixels in ".done.", ${text.stray} outside it, ${text.odd} neither grey nor black`);

      // The captured frame against the recorder's PNG of that frame.
      if (!status.captured) {
        failures.push('no frame captured at or after frame 120');
      } else {
        const frames = path.join(dir, 'frames');
        execFileSync(env('NATIVE_RECORD'), ['--quiet', '--frames', frames, '--frames-every', '100000',
                                            '--frame', String(status.captured)], { stdio: 'ignore' });
        const name = `frame-${String(status.captured).padStart(5, '0')}.png`;
        const diff = await page.evaluate(async (url) => {
          const image = new Image();
          image.src = url;
          await image.decode();
          const canvas = document.createElement('canvas');
          canvas.width = 320;
          canvas.height = 200;
          const context = canvas.getContext('2d');
          context.drawImage(image, 0, 0);
          const want = context.getImageData(0, 0, 320, 200).data;
          const got = window.captured.pixels;
          let count = 0, first = null;
          for (let i = 0; i < want.length; i += 4) {
            if (got[i] !== want[i] || got[i + 1] !== want[i + 1] || got[i + 2] !== want[i + 2]) {
              if (!first) first = { x: (i / 4) % 320, y: Math.floor(i / 4 / 320), got: Array.from(got.slice(i, i + 3)), want: Array.from(want.slice(i, i + 3)) };
              count++;
            }
          }
          return { count, first, size: [image.naturalWidth, image.naturalHeight] };
        }, `${server.url}fixtures/frames/${name}`);
        check(failures, diff.size[0] === 320 && diff.size[1] === 200, `recorder PNG is ${diff.size}`);
        check(failures, diff.count === 0, `frame ${status.captured}: ${diff.count} pixels differ from the recorder's PNG; ` +
              `first at (${diff.first?.x}, ${diff.first?.y}): got ${diff.first?.got}, want ${diff.first?.want}`);
      }

      // Played again, from the start, with its sound.
      await page.click('#again');
      await page.waitForFunction(() => window.vozizora.state === 'playing' && window.vozizora.framesShown >= 30,
                                 { timeout: 30000 });
      await holdKey(page, 'Escape');
      await page.waitForFunction(() => window.vozizora.state === 'done', { timeout: 30000 });
      const again = await page.evaluate(() => ({ drawn: window.vozizora.drawn, audio: window.vozizora.audio }));
      check(failures, again.drawn.length >= 30 && again.drawn[0][0] <= 3, `played again from frame ${again.drawn[0]?.[0]}`);
      checkDrawn(failures, again.drawn, native, 5580);
      check(failures, again.audio === status.audio, `audio ${again.audio} when played again, ${status.audio} first`);
    } finally {
      failures.push(...problems);
      await stop();
    }
    finish('play-esc', failures);
  },

  // The worklet's drone rendered offline, the whole show's register writes
  // given at its construction, against the native drone sample for sample.
  async drone() {
    const failures = [];
    const dir = fixtures();
    droneFixtures(dir);
    const { server, page, problems, stop } = await start(dir);
    try {
      await openReady(page, server.url);
      const result = await page.evaluate(async (fmFile, workletFile) => {
        const load = async (url) => (await fetch(url)).arrayBuffer();
        const native = new Float32Array(await load('fixtures/native.f32'));
        const writes = new Uint32Array(await load('fixtures/writes.u32'));
        const wasm = await load(fmFile);
        const context = new OfflineAudioContext(1, native.length, 49716);
        await context.audioWorklet.addModule(workletFile);
        const node = new AudioWorkletNode(context, 'vozizora-drone', {
          numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [1],
          processorOptions: { wasm, writes },
        });
        node.connect(context.destination);
        const rendered = (await context.startRendering()).getChannelData(0);
        const got = new Uint32Array(rendered.buffer, rendered.byteOffset, rendered.length);
        const want = new Uint32Array(native.buffer);
        let count = 0, first = -1;
        for (let i = 0; i < want.length; i++) if (got[i] !== want[i]) { if (first < 0) first = i; count++; }
        return { samples: want.length, count, first, got: first >= 0 ? rendered[first] : 0, want: first >= 0 ? native[first] : 0 };
      }, siteFile('vozizora-fm.wasm'), siteFile('drone-worklet.js'));
      check(failures, result.samples > 3900000, `only ${result.samples} native samples`);
      check(failures, result.count === 0, `${result.count} of ${result.samples} samples differ; first at sample ` +
            `${result.first}: got ${result.got}, want ${result.want}`);
      console.log(`drone: ${result.samples} samples compared`);
    } finally {
      failures.push(...problems);
      await stop();
    }
    finish('drone', failures);
  },

  // On the title only Enter, Space, a click or a tap start the show; Tab, Esc
  // and the rest stay the browser's. While it plays every PC key reaches the
  // show, and only Tab, F5, F12 and shortcuts keep their browser meaning.
  async keys() {
    const failures = [];
    const { server, page, problems, stop } = await start();
    try {
      await openReady(page, server.url);
      for (const key of ['Tab', 'Escape', 'KeyA', 'ArrowDown']) {
        await page.evaluate(() => document.activeElement?.blur());
        await page.keyboard.press(key);
        await sleep(100);
        const state = await page.evaluate(() => window.vozizora.state);
        check(failures, state === 'ready', `${key} on the title: the page is ${state}`);
      }
      // The title first, then the ".done." screen, where the same keys play again.
      const starts = [
        ['a click on the title', () => page.click('#cover h1')],
        ['Enter', () => page.keyboard.press(mainEnter)],
        ['Space', () => page.keyboard.press(' ')],
      ];
      for (const [name, go] of starts) {
        await page.evaluate(() => document.activeElement?.blur());
        await go();
        const started = await page.waitForFunction(() => window.vozizora.framesShown >= 5, { timeout: 10000 })
          .then(() => true, () => false);
        check(failures, started, `${name} did not start the show`);
        if (name === 'Enter') {
          // Which keys the page keeps from the browser while the show plays.
          const kept = await page.evaluate(() => {
            const table = [['KeyA', {}, true], ['Space', {}, true], ['Escape', {}, true], ['ArrowLeft', {}, true],
                           ['Tab', {}, false], ['F5', {}, false], ['F12', {}, false],
                           ['KeyR', { ctrlKey: true }, false], ['KeyL', { metaKey: true }, false],
                           ['ArrowLeft', { altKey: true }, false]];
            const out = [];
            for (const [code, mods, want] of table) {
              // keyup, so that nothing but the browser's default is at stake.
              const event = new KeyboardEvent('keyup', { code, key: code, bubbles: true, cancelable: true, ...mods });
              document.querySelector('#screen').dispatchEvent(event);
              out.push([code + (Object.keys(mods)[0] ? '+' + Object.keys(mods)[0] : ''), event.defaultPrevented, want]);
            }
            return out;
          });
          for (const [key, prevented, want] of kept) {
            check(failures, prevented === want, `during the show ${key} is ${prevented ? 'kept from' : 'left to'} the browser`);
          }
        }
        await page.keyboard.press('Escape');
        await waitDone(page);
        await page.evaluate(() => document.activeElement?.blur());
      }
    } finally {
      failures.push(...problems);
      await stop();
    }
    finish('keys', failures);
  },

  // P pauses: the frame and the sound stand still; '.' steps exactly one
  // frame; S saves the recorder's PNG of the frame on screen; the bar's
  // button goes on with no burst of frames; M mutes, - and + scale the
  // samples that leave.
  async controls() {
    const failures = [];
    const dir = fixtures();
    const native = nativeHashes(dir);
    const { server, page, problems, stop } = await start(dir);
    try {
      await page.evaluateOnNewDocument(tapLevels);
      // Each download's name and bytes, as the page hands them over: the
      // blob behind the link's URL, read without a request.
      await page.evaluateOnNewDocument(() => {
        window.downloads = [];
        const blobs = new Map();
        const createObjectURL = URL.createObjectURL;
        URL.createObjectURL = (blob) => {
          const url = createObjectURL(blob);
          blobs.set(url, blob);
          return url;
        };
        const click = HTMLAnchorElement.prototype.click;
        HTMLAnchorElement.prototype.click = function () {
          if (!this.download) return click.call(this);
          const record = { name: this.download, bytes: null };
          window.downloads.push(record);
          blobs.get(this.href).arrayBuffer().then((b) => { record.bytes = new Uint8Array(b); });
        };
      });
      await openReady(page, server.url);
      await page.click('#play');
      await waitDrawn(page, 100);
      await page.keyboard.press('KeyP');
      await sleep(200);
      const paused = await page.evaluate(() => ({ frame: window.vozizora.drawn.at(-1)[0], shown: window.vozizora.framesShown,
                                                  levels: window.levels() }));
      await sleep(700);
      const still = await page.evaluate(() => ({ frame: window.vozizora.drawn.at(-1)[0], shown: window.vozizora.framesShown,
                                                 paused: window.vozizora.paused, levels: window.levels() }));
      check(failures, still.paused && still.shown === paused.shown, `paused, ${still.shown - paused.shown} frames drawn`);
      check(failures, still.levels.made === 0 || still.levels.made === paused.levels.made,
            'paused, the drone went on');
      for (let i = 1; i <= 3; i++) {
        await page.keyboard.press('Period');
        await sleep(150);
        const got = await lastDrawn(page);
        check(failures, got === paused.frame + i, `step ${i} shows frame ${got}, want ${paused.frame + i}`);
      }
      // S saves the frame on screen as the recorder's PNG of it.
      const frame = paused.frame + 3;
      execFileSync(env('NATIVE_RECORD'), ['--quiet', '--frames', path.join(dir, 'png'), '--frame', String(frame), '--scale', '5x6'],
                   { stdio: ['ignore', 'ignore', 'inherit'] });
      await page.keyboard.press('KeyS');
      await page.waitForFunction(() => window.downloads.length > 0 && window.downloads[0].bytes, { timeout: 10000 });
      const saved = await page.evaluate(async (url) => {
        const { name, bytes } = window.downloads[0];
        const want = new Uint8Array(await (await fetch(url)).arrayBuffer());
        let first = -1;
        for (let i = 0; i < Math.max(bytes.length, want.length); i++) if (bytes[i] !== want[i]) { first = i; break; }
        return { name, size: bytes.length, want: want.length, first };
      }, `${server.url}fixtures/png/frame-${String(frame).padStart(5, '0')}.png`);
      check(failures, saved.name === `vozizora-${frame}.png`, `saved as ${saved.name}, want vozizora-${frame}.png`);
      check(failures, saved.first < 0, `the saved picture (${saved.size} bytes) differs from the recorder's (${saved.want} bytes) ` +
            `first at byte ${saved.first}`);

      await page.click('#pause');  // the bar's button plays again
      await sleep(1000);
      const after = await page.evaluate(() => window.vozizora.drawn.map((d) => d[0]));
      const resumedAt = after.indexOf(paused.frame + 3);
      const jumps = after.slice(resumedAt).map((f, i, a) => (i ? f - a[i - 1] : 1));
      check(failures, Math.max(...jumps) <= 2, `after the pause the frames jump by ${Math.max(...jumps)}`);
      check(failures, after.length - resumedAt > 50, `only ${after.length - resumedAt} frames in 1 s of play after the pause`);

      // Volume and mute, measured on the samples.
      const ratio = async () => {
        await sleep(300);
        const l = await page.evaluate(() => window.levels());
        return l.made > 0 ? l.out / l.made : NaN;
      };
      const audio = await page.evaluate(() => window.vozizora.audio);
      check(failures, audio === 'playing', `audio ${audio}: no samples to measure the volume on`);
      const levelCases = [['full volume', null, 1], ['-', 'Minus', 0.9], ['- again', 'Minus', 0.8], ['+', 'Equal', 0.9],
                          ['M', 'KeyM', 0], ['M again', 'KeyM', 0.9], ['the mute button', '#mute', 0], ['the button again', '#mute', 0.9]];
      for (const [name, key, want] of levelCases) {
        if (key?.startsWith('#')) {
          await page.click(key);
          await page.evaluate(() => document.querySelector('#screen').focus());
        } else if (key) {
          await page.keyboard.press(key);
        }
        const got = await ratio();
        check(failures, Math.abs(got - want) < 0.01, `${name}: the samples leave at ${got?.toFixed(3)} of their level, want ${want}`);
      }
      await page.click('#end');
      await waitDone(page);
      const s = await page.evaluate(() => ({ drawn: window.vozizora.drawn, exitStatus: window.vozizora.exitStatus }));
      check(failures, s.exitStatus === 0, `exit status ${s.exitStatus} after the End button`);
      // Every frame drawn once, in order, the native show's, through the steps.
      checkDrawn(failures, s.drawn, native, 5580);
    } finally {
      failures.push(...problems);
      await stop();
    }
    finish('controls', failures);
  },

  // A phone: a tap starts the show, the bar hides while it plays, a tap on
  // the picture brings it back with every control in reach, and its End
  // button leaves the ".done." screen.
  async phone() {
    const failures = [];
    const { server, page, problems, stop } = await start();
    try {
      // Firefox's driver has no touch: there the phone's screen, and clicks
      // (which bring the same pointer events) for the taps.
      if (engine === 'firefox') await page.setViewport({ width: 390, height: 664 });
      else await page.emulate(KnownDevices['iPhone 13']);
      const tap = (selector) => (engine === 'firefox' ? page.click(selector) : page.tap(selector));
      await openReady(page, server.url);
      await tap('#play');
      await page.waitForFunction(() => window.vozizora.framesShown >= 10, { timeout: 15000 });
      const hidden = await page.waitForFunction(() => document.querySelector('#stage').classList.contains('bar-hidden'),
                                                { timeout: 4000 }).then(() => true, () => false);
      check(failures, hidden, 'the bar stays over the show while it plays untouched');
      await tap('#screen');
      const shown = await page.$eval('#bar', (e) => getComputedStyle(e).visibility);
      check(failures, shown === 'visible', `after a tap the bar is ${shown}`);
      // Every control on the bar within the screen, a finger's size, and
      // what a tap at its middle lands on (no note or other control over it).
      const unreachable = await page.evaluate(() => [...document.querySelectorAll('#bar > *')].flatMap((e) => {
        if (e.hidden) return [];
        const r = e.getBoundingClientRect();
        const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
        const inside = r.left >= 0 && r.top >= 0 && r.right <= innerWidth && r.bottom <= innerHeight;
        return inside && r.width >= 44 && r.height >= 44 && e.contains(hit) ? [] :
          [`#${e.id} at ${[r.left, r.top, r.width, r.height].map(Math.round)} under ${hit && (hit.id || hit.className)}`];
      }));
      check(failures, unreachable.length === 0, `bar controls out of a finger's reach in ${await page.evaluate(() => [innerWidth, innerHeight])}: ${unreachable.join('; ')}`);
      await tap('#end');
      const done = await waitDone(page).then(() => true, () => false);
      check(failures, done, 'a tap on End did not end the show');
      const s = await page.evaluate(() => ({ exitStatus: window.vozizora.exitStatus, last: window.vozizora.drawn.at(-1)[0],
                                             width: document.querySelector('#screen').width }));
      check(failures, s.exitStatus === 0 && s.last < 5580 && s.width === 640, `after End: ${JSON.stringify(s)}`);
    } finally {
      failures.push(...problems);
      await stop();
    }
    finish('phone', failures);
  },

  // A 0 ms Esc tap ends the show: early in the show, and in the stretch of
  // act three where the show does not test Esc (frames 2961 to 3059), where
  // it ends at the next test, frame 3060, as the recorder's Esc does.
  async ['esc-tap']() {
    const failures = [];
    const { server, page, problems, stop } = await start();
    try {
      await openReady(page, server.url);
      for (const [where, frame, end] of [['early', 150, null], ['in the stretch', 2975, 3060]]) {
        await page.click(where === 'early' ? '#play' : '#again');
        await waitDrawn(page, frame, 90000);
        const before = await page.evaluate(() => window.vozizora.framesBegun);
        await page.keyboard.press('Escape');
        const ended = await waitDone(page).then(() => true, () => false);
        const s = await page.evaluate(() => ({ begun: window.vozizora.framesBegun, exitStatus: window.vozizora.exitStatus }));
        check(failures, ended && s.exitStatus === 0, `a tap of Esc ${where} did not end the show`);
        if (end !== null) check(failures, s.begun === end, `a tap ${where} ended the show in frame ${s.begun}, want ${end}`);
        else check(failures, s.begun <= before + 8, `a tap ${where} at frame ${before} ended the show in frame ${s.begun}`);
      }
    } finally {
      failures.push(...problems);
      await stop();
    }
    finish('esc-tap', failures);
  },

  // Hidden near the end, the page pauses: no sound, no frame computed; back,
  // it says so and plays on to the end when the viewer goes on.
  async hidden() {
    const failures = [];
    const { server, browser, page, problems, stop } = await start();
    try {
      await openReady(page, server.url);
      await page.click('#play');
      await waitDrawn(page, 5300, 120000);
      const other = await browser.newPage();
      await other.bringToFront();
      const hid = await page.waitForFunction(() => document.hidden && window.vozizora.paused, { timeout: 5000 })
        .then(() => true, () => false);
      check(failures, hid, 'the hidden page did not pause');
      // What was under way at the hide (a burst, the few frames the show may
      // run ahead) finishes and waits in the ring for the resume; a
      // background tab's timers may take a second each to run it out.
      await sleep(2500);
      const at = await page.evaluate(() => ({ begun: window.vozizora.framesBegun }));
      await sleep(4000);
      const later = await page.evaluate(() => ({ begun: window.vozizora.framesBegun, state: window.vozizora.state }));
      check(failures, later.begun === at.begun && later.state === 'playing',
            `hidden for 4 s: ${later.begun - at.begun} frames computed, the page is ${later.state}`);
      await page.bringToFront();
      await other.close();
      const told = await page.waitForFunction(() => !document.querySelector('#note').hidden &&
                                              /hidden/.test(document.querySelector('#note').textContent),
                                              { timeout: 5000 }).then(() => true, () => false);
      check(failures, told, 'back on the page, no note says it paused');
      await page.keyboard.press('KeyP');
      await waitDone(page, 30000);
      const s = await page.evaluate(() => ({ last: window.vozizora.drawn.at(-1)[0], exitStatus: window.vozizora.exitStatus }));
      check(failures, s.last === 5580 && s.exitStatus === 0, `after the pause the show ended at frame ${s.last}`);
    } finally {
      failures.push(...problems);
      await stop();
    }
    finish('hidden', failures);
  },

  // Thirty plays leave the page's nodes and listeners where one play leaves
  // them (Chromium counts them), and every play's worklet closed and out of
  // the audio graph (both engines).
  async replays() {
    const failures = [];
    const { server, page, problems, stop } = await start();
    try {
      await page.evaluateOnNewDocument(() => {
        const Node = window.AudioWorkletNode;
        window.worklets = [];
        window.AudioWorkletNode = class extends Node {
          constructor(...args) {
            super(...args);
            const record = { closed: false, connections: 0 };
            window.worklets.push(record);
            const close = this.port.close.bind(this.port);
            this.port.close = () => { record.closed = true; close(); };
            const connect = this.connect.bind(this), disconnect = this.disconnect.bind(this);
            this.connect = (...a) => { record.connections++; return connect(...a); };
            this.disconnect = (...a) => { record.connections = 0; return disconnect(...a); };
          }
        };
      });
      const cdp = engine === 'chromium' ? await page.createCDPSession() : null;
      const counters = async () => {
        if (!cdp) return null;
        await cdp.send('HeapProfiler.collectGarbage');
        return cdp.send('Memory.getDOMCounters');
      };
      await openReady(page, server.url);
      let one = null;
      for (let i = 1; i <= 30; i++) {
        await page.click(i === 1 ? '#play' : '#again');
        await page.waitForFunction(() => window.vozizora.state === 'playing' && window.vozizora.framesShown >= 10,
                                   { timeout: 15000 });
        await page.keyboard.press('Escape');
        await waitDone(page);
        if (i === 1) one = await counters();
      }
      const thirty = await counters();
      if (cdp) {
        for (const key of ['nodes', 'jsEventListeners', 'documents']) {
          check(failures, thirty[key] <= one[key], `${key}: ${one[key]} after one play, ${thirty[key]} after thirty`);
        }
        console.log(`after 1 play ${JSON.stringify(one)}, after 30 ${JSON.stringify(thirty)}`);
      }
      const worklets = await page.evaluate(() => window.worklets);
      const open = worklets.filter((w) => !w.closed || w.connections > 0).length;
      check(failures, worklets.length === 30, `${worklets.length} worklets for 30 plays`);
      check(failures, open === 0, `${open} of ${worklets.length} worklets still open or connected after their play`);
    } finally {
      failures.push(...problems);
      await stop();
    }
    finish('replays', failures);
  },
};

const name = process.argv[2];
if (!cases[name]) {
  console.error(`usage: node page_test.mjs ${Object.keys(cases).join('|')}`);
  process.exit(2);
}
await cases[name]();
