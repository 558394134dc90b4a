// The page in headless Chromium, one case per run:
//   node page_test.mjs load|screen|degrade|play-esc|drone
// with SITE_DIR, NATIVE_RECORD, NATIVE_DRONE and WASM_RECORD in the environment.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {
  check, checkDrawn, doubleClick, env, finish, fixtures, holdKey, mainEnter, nativeHashes, openReady, siteFile, start,
} from './harness.mjs';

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
  // fullscreen, where the pointer hides.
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
          check(failures, (got.cursor === 'none') === fullscreen, `pointer ${got.cursor} with fullscreen ${got.fullscreen}`);
        }
      }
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
    ];
    for (const [name, setup, wantText] of cases) {
      const { server, page, problems, stop } = await start();
      try {
        await page.evaluateOnNewDocument(setup);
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
          check(failures, s.audio === 'silent' && wantText.test(s.note), `${name}: audio ${s.audio}, note "${s.note}"`);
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
    execFileSync(env('NATIVE_DRONE'), [path.join(dir, 'native.f32')], { stdio: 'ignore' });
    execFileSync(process.execPath, [env('WASM_RECORD'), '--writes', path.join(dir, 'writes.txt')], { stdio: 'ignore' });
    const words = [];
    for (const line of fs.readFileSync(path.join(dir, 'writes.txt'), 'utf8').split('\n')) {
      const [frame, reg, value] = line.split(' ');
      if (frame) words.push(Number(frame), (parseInt(reg, 16) << 8) | parseInt(value, 16));
    }
    fs.writeFileSync(path.join(dir, 'writes.u32'), Buffer.from(new Uint32Array(words).buffer));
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
};

const name = process.argv[2];
if (!cases[name]) {
  console.error(`usage: node page_test.mjs ${Object.keys(cases).join('|')}`);
  process.exit(2);
}
await cases[name]();
