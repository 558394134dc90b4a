// SPDX-License-Identifier: GPL-3.0-or-later
// The whole show in headless Chromium (or Firefox ESR with BROWSER=firefox),
// 80 seconds of it, with sound into the harness's null sink and no key:
// every drawn frame against the native list, and the figures of a real play:
// time from click to first frame, frames shown and due, the cadence
// (refreshes without a new frame, jumps of more frames than the refresh's
// length needs), late register writes and audio underruns, CPU of the
// browser's processes per minute of show; and a screenshot of the title, of
// each act and of the closing screen. Too long for CI: a benchmark, run by
// hand (in both engines, one after the other) as
//
//   ./dev.sh web-long-run [SHOTS_DIR]
import fs from 'node:fs';
import path from 'node:path';
import { check, checkDrawn, cpuTicks, engine, finish, fixtures, nativeHashes, openReady, start } from './harness.mjs';

// A frame well inside each act (the acts' palettes and lengths).
const shots = [[1, 450], [2, 1500], [3, 2500], [4, 4200]];
const shotsDir = process.argv[2];
const failures = [];
const native = nativeHashes(fixtures());
const { server, browser, page, problems, stop } = await start();

try {
  await openReady(page, server.url);
  if (shotsDir) {
    fs.mkdirSync(shotsDir, { recursive: true });
    await page.screenshot({ path: path.join(shotsDir, 'title.png') });
  }
  const before = cpuTicks(browser.process().pid);
  const started = Date.now();
  await page.click('#play');
  for (const [act, frame] of shots) {
    await page.waitForFunction((f) => window.vozizora.framesShown > 0 && window.vozizora.drawn.at(-1)[0] >= f,
                               { timeout: 120000, polling: 250 }, frame);
    if (shotsDir) await page.screenshot({ path: path.join(shotsDir, `act-${act}.png`) });
  }
  await page.waitForFunction(() => window.vozizora.state === 'done', { timeout: 120000, polling: 200 });
  const seconds = (Date.now() - started) / 1000;
  const after = cpuTicks(browser.process().pid);
  if (shotsDir) await page.screenshot({ path: path.join(shotsDir, 'done.png') });
  const s = await page.evaluate(() => {
    const v = window.vozizora;
    return { drawn: v.drawn, refreshes: v.refreshes, due: v.framesDue, shown: v.framesShown, late: v.lateWrites, underruns: v.underruns, deviceUnderruns: v.deviceUnderruns,
             firstFrameMs: v.clickToFirstFrameMs, audio: v.audio, exitStatus: v.exitStatus };
  });
  checkDrawn(failures, s.drawn, native, 5580);
  check(failures, s.drawn.at(-1)[0] === 5580, `last frame drawn ${s.drawn.at(-1)[0]}`);
  check(failures, s.exitStatus === 0, `exit status ${s.exitStatus}`);
  // A refresh that drew an older frame than the one due then: the show was behind.
  const behind = s.drawn.filter(([frame, , heard]) => frame < Math.floor(heard * 125875 / 1796) + 1).length;
  // Cadence: each refresh against the one before. The mapping of 70 frames a
  // second onto the display needs ceil(interval x 70.09) frames at most; a
  // jump of more, or one right after a refresh with nothing new, came from
  // the clock's jitter rather than the mapping.
  const rate = 125875 / 1796;
  let stale = 0, needless = 0, intervals = [];
  const log = s.refreshes;
  for (let i = 1; i < log.length; i++) {
    const [time, frame] = log[i];
    const [before, previous] = log[i - 1];
    if (frame === 5580 || previous === 0) continue;
    intervals.push(time - before);
    const jump = frame - previous;
    if (jump === 0) stale++;
    else if (jump > Math.ceil((time - before) / 1000 * rate - 1e-9) || (jump > 1 && i > 1 && previous === log[i - 2][1])) needless++;
  }
  intervals.sort((a, b) => a - b);
  const median = intervals[Math.floor(intervals.length / 2)] ?? 0;
  const hz = 100;  // USER_HZ on Linux
  const perMinute = (ticks) => (ticks / hz / seconds * 60).toFixed(2);
  console.log(`engine                 ${engine}`);
  console.log(`click to first frame   ${s.firstFrameMs.toFixed(1)} ms`);
  console.log(`frames shown / due     ${s.shown} / ${s.due} (${(s.shown / seconds).toFixed(2)} a second over ${seconds.toFixed(1)} s)`);
  console.log(`drawn behind their due ${behind}`);
  console.log(`refreshes              ${intervals.length} (median interval ${median.toFixed(2)} ms)`);
  console.log(`  without a new frame  ${stale} (${(100 * stale / Math.max(1, intervals.length)).toFixed(2)}%)`);
  console.log(`  needless jumps       ${needless}`);
  console.log(`late writes            ${s.late}`);
  console.log(`audio underruns        ${s.underruns} skips seen by the worklet, ${s.deviceUnderruns ?? 'no'} counted by the browser (audio ${s.audio})`);
  console.log(`CPU, page processes    ${perMinute(after.renderer - before.renderer)} s per minute of show`);
  console.log(`CPU, the whole browser ${perMinute(after.all - before.all)} s per minute of show`);
} finally {
  failures.push(...problems);
  await stop();
}
finish(`long run (${engine})`, failures);
