// SPDX-License-Identifier: GPL-3.0-or-later
// Lighthouse's accessibility and best-practice audits of the page, in Debian's
// Chromium: the page as loaded, and a snapshot while the show plays.
//   node lighthouse.mjs [REPORT_DIR]
// with SITE_DIR in the environment. Prints each category's score and every
// audit that fell short, writes the full reports (JSON) to REPORT_DIR when
// given, and fails unless both categories score 1 in both.
import fs from 'node:fs';
import path from 'node:path';
import { navigation, snapshot } from 'lighthouse';
import { engine, finish, openReady, start } from './harness.mjs';

if (engine !== 'chromium') throw new Error('Lighthouse drives Chromium only');
const reportDir = process.argv[2];
const categories = ['accessibility', 'best-practices'];
const flags = { onlyCategories: categories, formFactor: 'desktop', screenEmulation: { disabled: true }, logLevel: 'error' };
const failures = [];

function judge(name, result) {
  const lhr = result.lhr;
  if (reportDir) {
    fs.mkdirSync(reportDir, { recursive: true });
    fs.writeFileSync(path.join(reportDir, `lighthouse-${name}.json`), JSON.stringify(lhr, null, 1));
  }
  if (lhr.runtimeError) failures.push(`${name}: ${lhr.runtimeError.message}`);
  for (const id of categories) {
    const category = lhr.categories[id];
    console.log(`lighthouse ${name}: ${category.title} ${category.score}`);
    if (category.score !== 1) failures.push(`${name}: ${category.title} scores ${category.score}, want 1`);
    for (const ref of category.auditRefs) {
      const audit = lhr.audits[ref.id];
      if (ref.weight > 0 && audit.score !== null && audit.score < 1) {
        const items = (audit.details?.items ?? []).slice(0, 3)
          .map((i) => i.node?.selector ?? i.source?.url ?? i.description ?? JSON.stringify(i).slice(0, 120));
        failures.push(`  ${ref.id}: ${audit.title}${items.length ? ': ' + items.join('; ') : ''}`);
      }
    }
  }
}

const { server, page, stop } = await start();
try {
  judge('loaded', await navigation(page, server.url, { flags }));
  await openReady(page, server.url);
  await page.click('#play');
  await page.waitForFunction(() => window.vozizora.framesShown >= 70, { timeout: 30000 });
  judge('playing', await snapshot(page, { flags }));
} finally {
  await stop();
}
finish('lighthouse', failures);
