// SPDX-License-Identifier: GPL-3.0-or-later
// What a whole play of the page costs in headless Chromium, set beside a bare
// page that only runs the same show and draws its frames on a canvas, all in
// the same run: CPU-seconds per minute of show of the renderer and of all of
// Chromium's processes (from /proc), and each over the bare page's. Each kind
// of play runs in a Chromium of its own, measured from before its page loads to
// the end of the play (what the page makes ahead of the click counts too) (the sound server is chosen at
// launch), one after the other. The play alone, from the click, is set beside
// the bare page's too, and what was spent before the click given apart: the
// page's load and the chip's states for seeking, made once, which over a short
// play weigh more per minute than over the whole show. The floor of any page
// with this sound is measured too: the bare page that also has the site's
// worker make the drone before the click and plays zeros from it. A later
// visit, which takes the drone the first visit kept, is measured from its load.
//
//   node bench/page_cpu.mjs [--frames N] [--cores LIST]
//
// with the site of build-web/site (./dev.sh web builds it), or SITE_DIR's.
//
// --frames N measures up to frame N instead of the whole show; --cores LIST
// (taskset's, e.g. 0,1) pins every browser to those cores.
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
// The site as ./dev.sh web builds it, unless SITE_DIR names another.
process.env.SITE_DIR ??= path.join(here, '..', 'build-web', 'site');
const harnessUrl = new URL('../tests/web/browser/harness.mjs', import.meta.url);
const argv = process.argv.slice(2);
const option = (name, fallback) => {
  const i = argv.indexOf(name);
  return i >= 0 ? argv[i + 1] : fallback;
};
const frames = Number(option('--frames', 5580));
const cores = option('--cores', '');
const kinds = {
  sound: { label: 'the page, with sound', env: {} },
  later: { label: 'the page, with sound, a later visit', env: {} },
  silent: { label: 'the page, without Web Audio', env: { SOUND: 'none' } },
  floor: { label: 'the page, its worklet playing zeros', env: {} },
  chip: { label: 'bare page + drone made + zeros played', env: {} },
  bare: { label: 'bare page: the show drawn on a canvas', env: { SOUND: 'none' } },
};

// The bare page: the show's module, paced by the page's clock as the page
// paces it without sound, each due frame put on a canvas at each refresh.
// With \`states\` (the site's drone worker) it also pays what any page playing
// this drone must: the drone made by the same worker from the same writes
// before the click, and an audio graph at the chip's rate running from the
// click, its worklet playing zeros. That is the floor of the page with sound.
const barePage = (script, states = null, fm = null) => `<!doctype html><meta charset="utf-8"><title>bare</title><link rel="icon" href="data:,">
<canvas id="c" width="320" height="200"></canvas>
<script src="/${script}"></script>
<script>
'use strict';
window.bare = { state: 'loading', shown: 0, last: 0, firstFrameMs: null };
const states = ${JSON.stringify(states)}, fm = ${JSON.stringify(fm)};
let audio = null;
async function makeDrone(module) {
  const made = module._vz_show_writes();
  const at = module._vz_words(made) >>> 2;
  const words = module.HEAPU32.slice(at, at + module._vz_words_size(made));
  module._vz_words_destroy(made);
  const wasm = await (await fetch('/' + fm)).arrayBuffer();
  const worker = new Worker('/' + states);
  await new Promise((resolve, reject) => {
    worker.onmessage = (e) => {
      if (e.data.type === 'built') resolve();
      else if (e.data.type === 'failed') reject(new Error(e.data.error));
    };
    worker.postMessage({ type: 'load', wasm, words }, [wasm, words.buffer]);
  });
  const context = new AudioContext({ sampleRate: 49716, latencyHint: 'interactive' });
  const zeros = "registerProcessor('zeros', class extends AudioWorkletProcessor { process() { return true; } });";
  await context.audioWorklet.addModule(URL.createObjectURL(new Blob([zeros], { type: 'text/javascript' })));
  const node = new AudioWorkletNode(context, 'zeros', { numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [1] });
  audio = { context, node };
}
createVozizora().then(async (module) => {
  if (states) await makeDrone(module);
  const context = document.getElementById('c').getContext('2d');
  const picture = new ImageData(320, 200);
  const session = module._vz_create();
  let waiting = null, burst = 0, startMs = 0;
  const due = () => module._vz_due_frame((performance.now() - startMs) / 1000) >>> 0;
  const mayGoOn = () => !module._vz_ring_full(session) && waiting[0] <= due() + 4;
  const resume = () => {
    if (!waiting || !mayGoOn()) return;
    const wakeUp = waiting[1];
    waiting = null;
    burst = 0;
    wakeUp();
  };
  module.pace = (frame, wakeUp) => {
    waiting = [frame, wakeUp];
    if (!mayGoOn()) return;
    if (burst++ < 8) {
      waiting = null;
      wakeUp();
    } else {
      burst = 0;
      setTimeout(resume, 0);
    }
  };
  let ended = false;
  const tick = () => {
    const frame = module._vz_take_due(session, due()) >>> 0;
    if (frame) {
      const at = module._vz_picture(session);
      picture.data.set(module.HEAPU8.subarray(at, at + 256000));
      context.putImageData(picture, 0, 0);
      window.bare.shown++;
      window.bare.last = frame;
      if (window.bare.firstFrameMs === null) window.bare.firstFrameMs = performance.now() - startMs;
    }
    if (ended && module._vz_ring_size(session) === 0) {
      window.bare.state = 'done';
      return;
    }
    resume();
    requestAnimationFrame(tick);
  };
  window.bare.state = 'ready';
  window.bare.start = () => {
    window.bare.state = 'playing';
    if (audio) {
      audio.node.connect(audio.context.destination);
      audio.context.resume();
    }
    startMs = performance.now();
    requestAnimationFrame(tick);
    module.ccall('vz_run', 'number', ['number'], [session], { async: true }).then(() => { ended = true; });
  };
});
</script>`;

// One play of one kind, in this process: prints its figures as JSON.
async function measure(kind) {
  const { cpuTicks, fixtures, openReady, siteFile, start } = await import(harnessUrl);
  const dir = fixtures();
  fs.writeFileSync(path.join(dir, 'bare.html'), barePage(siteFile('vozizora.js')));
  fs.writeFileSync(path.join(dir, 'chip.html'), barePage(siteFile('vozizora.js'), siteFile('drone-states.js'), siteFile('vozizora-fm.wasm')));
  const { server, browser, page, problems, stop } = await start(dir);
  try {
    const root = browser.process().pid;
    if (cores) execFileSync('taskset', ['-a', '-p', '-c', cores, String(root)], { stdio: 'ignore' });
    // From before the page loads: what it makes ahead of the click counts too.
    let before = cpuTicks(root);
    let figures;
    if (kind === 'bare' || kind === 'chip') {
      await page.goto(server.url + `fixtures/${kind}.html`);
      await page.waitForFunction(() => window.bare && window.bare.state === 'ready', { timeout: 60000 });
      const clicked = cpuTicks(root);
      const started = Date.now();
      await page.evaluate(() => window.bare.start());
      await page.waitForFunction((n) => window.bare.last >= n || window.bare.state === 'done',
                                 { timeout: 200000, polling: 200 }, frames);
      const seconds = (Date.now() - started) / 1000;
      const after = cpuTicks(root);
      const s = await page.evaluate(() => window.bare);
      figures = { seconds, before, clicked, after, shown: s.shown, last: s.last, firstFrameMs: s.firstFrameMs };
    } else {
      // Without sound: a browser without Web Audio, where the page plays silently.
      if (kind === 'silent') {
        await page.evaluateOnNewDocument(() => {
          delete window.AudioContext;
          delete window.webkitAudioContext;
        });
      }
      // The floor of any sound: the same audio graph, its worklet doing nothing
      // but start the clock and play silence.
      if (kind === 'floor') {
        await page.evaluateOnNewDocument(() => {
          const source = `registerProcessor('vozizora-drone', class extends AudioWorkletProcessor {
            constructor() {
              super();
              this.started = false;
              this.running = true;
              this.port.onmessage = (e) => { if (e.data.type === 'stop') this.running = false; };
            }
            process() {
              if (!this.started) {
                this.started = true;
                this.port.postMessage({ type: 'started', frame: currentFrame });
              }
              return this.running;
            }
          });`;
          const addModule = AudioWorklet.prototype.addModule;
          AudioWorklet.prototype.addModule = function () {
            return addModule.call(this, URL.createObjectURL(new Blob([source], { type: 'text/javascript' })));
          };
        });
      }
      // A later visit: the page's first visit has kept the drone it made;
      // what is measured starts again at the second.
      if (kind === 'later') {
        await openReady(page, server.url);
        await page.waitForFunction(() => window.vozizora.droneStored, { timeout: 60000, polling: 100 });
        before = cpuTicks(root);
      }
      await openReady(page, server.url);
      // The chip's states are made after the page loads, before a viewer clicks.
      await page.waitForFunction(() => window.vozizora.droneStates !== 'making', { timeout: 60000, polling: 100 })
        .catch(() => {});
      if (kind === 'later') {
        const taken = await page.evaluate(() => window.vozizora.droneStates);
        if (taken !== 'kept') throw new Error(`a later visit: the drone was ${taken}, not taken as kept`);
      }
      const clicked = cpuTicks(root);
      const started = Date.now();
      await page.click('#play');
      await page.waitForFunction((n) => (window.vozizora.drawn.at(-1)?.[0] ?? 0) >= n || window.vozizora.state === 'done',
                                 { timeout: 200000, polling: 200 }, frames);
      const seconds = (Date.now() - started) / 1000;
      const after = cpuTicks(root);
      const s = await page.evaluate(() => {
        const v = window.vozizora;
        return { shown: v.framesShown, last: v.drawn.at(-1)[0], firstFrameMs: v.clickToFirstFrameMs, audio: v.audio,
                 underruns: v.underruns, deviceUnderruns: v.deviceUnderruns, late: v.lateWrites,
                 soundStartMs: v.soundStartMs ?? null };
      });
      figures = { seconds, before, clicked, after, ...s };
    }
    if (problems.length) figures.problems = problems;
    process.stdout.write(JSON.stringify(figures) + '\n');
  } finally {
    await stop();
  }
}

if (process.env.VZ_PAGE_CPU_KIND) {
  await measure(process.env.VZ_PAGE_CPU_KIND);
} else {
  const hz = 100;  // USER_HZ on Linux
  const results = {};
  for (const [kind, { env }] of Object.entries(kinds)) {
    const run = spawnSync(process.execPath, [fileURLToPath(import.meta.url), ...argv],
                          { env: { ...process.env, ...env, VZ_PAGE_CPU_KIND: kind }, stdio: ['ignore', 'pipe', 'inherit'],
                            encoding: 'utf8', cwd: here });
    if (run.status !== 0) throw new Error(`${kind}: exit status ${run.status}`);
    const r = JSON.parse(run.stdout.trim().split('\n').at(-1));
    const perMinute = (ticks) => ticks / hz / r.seconds * 60;
    r.renderer = perMinute(r.after.renderer - r.before.renderer);
    r.all = perMinute(r.after.all - r.before.all);
    r.playRenderer = perMinute(r.after.renderer - r.clicked.renderer);
    r.playAll = perMinute(r.after.all - r.clicked.all);
    r.aheadAll = (r.clicked.all - r.before.all) / hz;
    results[kind] = r;
  }
  const bare = results.bare;
  console.log(`page CPU over ${frames === 5580 ? 'the whole show' : `frames 1 to ${frames}`}` +
              `${cores ? ` on cores ${cores}` : ''}, CPU-s per minute of show (x the bare page's)`);
  console.log(`${''.padEnd(44)} ${'renderer'.padStart(16)} ${'all'.padStart(16)} ${'goal'.padStart(8)}` +
              ` ${'from the click: renderer'.padStart(24)} ${'all'.padStart(16)} ${'before it, CPU-s'.padStart(17)}`);
  for (const [kind, { label }] of Object.entries(kinds)) {
    const r = results[kind];
    const cell = (value, reference) => `${value.toFixed(2)} (${(value / reference).toFixed(2)}x)`.padStart(16);
    const goal = kind === 'sound' || kind === 'later' ? '<= 1.3x' : '';
    console.log(`  ${label.padEnd(42)} ${cell(r.renderer, bare.renderer)} ${cell(r.all, bare.all)} ${goal.padStart(8)}` +
                ` ${cell(r.playRenderer, bare.playRenderer).padStart(24)} ${cell(r.playAll, bare.playAll)}` +
                ` ${r.aheadAll.toFixed(2).padStart(17)}`);
  }
  const s = results.sound;
  const chip = results.chip;
  console.log(`  the page with sound over its floor (the bare page making and playing the drone): renderer ` +
              `${(s.renderer / chip.renderer).toFixed(2)}x whole play, ${(s.playRenderer / chip.playRenderer).toFixed(2)}x from the click`);
  console.log(`  with sound: audio ${s.audio}, ${s.underruns} underruns seen by the worklet, ` +
              `${s.deviceUnderruns ?? 'no'} counted by the browser, ${s.late} late writes; first frame ` +
              `${s.firstFrameMs?.toFixed(1)} ms after the click${s.soundStartMs !== null ? `, sound ${s.soundStartMs.toFixed(1)} ms` : ''}`);
  for (const [kind, r] of Object.entries(results)) {
    if (r.last < Math.min(frames, 5580)) console.log(`  ${kind}: only up to frame ${r.last}`);
    for (const p of r.problems ?? []) console.log(`  ${kind}: ${p}`);
  }
}
