// Channel benchmark on the test host carrier: Debian's Chromium (headless,
// through playwright-core) against `vistaroam-testhost --echo` on loopback.
// Prints MB/s for 8 MB raw bodies and the median ms of a small JSON command
// on the POST path and on the message path.
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { launchBrowser, startTestHost } from '../tests/e2e/harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const body = readFileSync(path.join(here, 'channel_bench_page.js'), 'utf8');

const host = await startTestHost({ args: ['--echo'] });
const browser = await launchBrowser();
try {
  // No request interception here (it would be measured too); the page of the
  // host's origin loads nothing (the file is absent) and calls only the host,
  // so the channel is measured without the interface drawing next to it.
  const page = await (await browser.newContext()).newPage();
  await page.goto(new URL('/bench-page', host.url).href + '?token=' + host.token);
  const run = new Function('token', 'carrier', `return (async () => {\n${body}\n})();`);
  const figures = JSON.parse(await page.evaluate(`(${run.toString()})(${JSON.stringify(host.token)}, 'testhost')`));
  console.log(`test host: raw 8 MB bodies ${figures.rawMBps.toFixed(0)} MB/s`);
  console.log(`test host: small JSON command median ${figures.jsonMedianMs.toFixed(3)} ms (POST path)`);
  console.log(`test host: small JSON command median ${figures.messageMedianMs.toFixed(3)} ms (message path)`);
} finally {
  await browser.close();
  await host.stop();
}
