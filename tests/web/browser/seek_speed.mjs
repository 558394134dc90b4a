// SPDX-License-Identifier: GPL-3.0-or-later
// How fast the page seeks, in headless Chromium (or BROWSER=firefox): 100
// seeks to random frames while the show plays, each timed from the seek to
// the refresh that draws its frame; how long after the picture the sound
// comes back; and a drag across the whole timeline, with the pictures it
// drew a second. A benchmark, not a test:
//   SITE_DIR=build-web/site node tests/web/browser/seek_speed.mjs
import { openReady, start } from './harness.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const { server, page, problems, stop } = await start();
try {
  await openReady(page, server.url);
  await page.click('#play');
  await page.waitForFunction(() => window.vozizora.framesShown >= 10, { timeout: 10000 });
  // The same random frames every run.
  let seed = 12345;
  const random = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
  const latencies = [];
  for (let i = 0; i < 100; i++) {
    const frame = 1 + Math.floor(random() * 5500);
    latencies.push(await page.evaluate((frame) => new Promise((resolve) => {
      const status = window.vozizora;
      const begun = performance.now();
      status.onDraw = (drawn) => {
        if (drawn !== frame) return;
        status.onDraw = null;
        resolve(performance.now() - begun);
      };
      status.seekTo(frame);
    }), frame));
    await sleep(50);
  }
  latencies.sort((a, b) => a - b);
  const at = (q) => latencies[Math.min(latencies.length - 1, Math.ceil(q * latencies.length) - 1)];
  console.log(`seek to frame drawn: median ${at(0.5).toFixed(1)} ms, p99 ${at(0.99).toFixed(1)} ms, max ${latencies.at(-1).toFixed(1)} ms (100 seeks)`);

  // How long after its picture a seek's sound comes back: the show time from
  // the seek's frame to the frame its sound restarts at (the wall clock's
  // time too, as the show plays on meanwhile), and the states that came late.
  if (await page.evaluate(() => window.vozizora.audio === 'playing')) {
    const gaps = [];
    let late = 0;
    for (let i = 0; i < 20; i++) {
      const frame = 1 + Math.floor(random() * 5400);
      const back = await page.evaluate((frame) => {
        const status = window.vozizora;
        const from = status.soundSeeks.length;
        status.seekTo(frame);
        return new Promise((resolve) => {
          const begun = performance.now();
          const look = () => {
            const seeks = status.soundSeeks.slice(from);
            const seeked = seeks.find(([, how]) => how === 'seeked');
            if (seeked || performance.now() - begun > 5000) resolve({ seeked: seeked?.[0] ?? null, late: seeks.filter(([, how]) => how === 'late').length });
            else setTimeout(look, 20);
          };
          look();
        });
      }, frame);
      late += back.late;
      gaps.push(back.seeked === null ? Infinity : ((back.seeked - frame) * 1796) / 125875 * 1000);
      await sleep(300);
    }
    gaps.sort((a, b) => a - b);
    console.log(`sound back after the picture: median ${gaps[10].toFixed(0)} ms, max ${gaps.at(-1).toFixed(0)} ms, ${late} late states (20 seeks)`);
  }

  await page.mouse.move(480, 360);
  const box = await (await page.$('#timeline .timeline-track')).boundingBox();
  const y = box.y + box.height / 2;
  const before = await page.evaluate(() => window.vozizora.drawn.length);
  const begun = Date.now();
  await page.mouse.move(box.x + 1, y);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width - 1, y, { steps: 120 });
  await page.mouse.up();
  const seconds = (Date.now() - begun) / 1000;
  const drawn = (await page.evaluate(() => window.vozizora.drawn.length)) - before;
  console.log(`drag across the timeline: ${drawn} pictures in ${seconds.toFixed(2)} s, ${(drawn / seconds).toFixed(1)} a second`);
  if (problems.length) console.log(problems.join('\n'));
} finally {
  await stop();
}
