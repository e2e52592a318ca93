// The harness's own guard: only loopback traffic may pass; everything else
// is aborted before it leaves the browser and counted.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { describe, it } from 'node:test';
import { CHROMIUM, isLoopback, launchBrowser, openGuardedPage } from './harness.mjs';

describe('loopback guard', () => {
  it('tells loopback addresses from everything else', () => {
    const cases = [
      ['http://127.0.0.1:8080/x', true],
      ['http://127.3.4.5/', true],
      ['http://localhost:3000/', true],
      ['http://[::1]:9/', true],
      ['http://2130706433/', true], // 127.0.0.1 written as one number
      ['data:text/plain,hi', true],
      ['http://127.0.0.1.example.com/', false],
      ['http://localhost.example.com/', false],
      ['https://tile.openstreetmap.org/1/0/0.png', false],
      ['http://10.0.0.1/', false],
      ['http://0.0.0.0/', false],
      ['not a url', false],
    ];
    for (const [address, loopback] of cases) assert.equal(isLoopback(address), loopback, address);
  });

  it('aborts and records outside requests from the page and lets loopback through', {
    skip: existsSync(CHROMIUM) ? false : `${CHROMIUM} is not installed`,
  }, async () => {
    const browser = await launchBrowser();
    try {
      const { page, outsideRequests } = await openGuardedPage(browser);
      // A page of our own at a loopback address, answered by the harness.
      await page.route('http://127.0.0.1:9/**', (route) =>
        route.fulfill({ contentType: 'text/html', body: '<!doctype html><title>guard</title>' }),
      );
      await page.goto('http://127.0.0.1:9/page.html');
      const outcomes = await page.evaluate(async () => {
        const attempt = async (url) => {
          try {
            const response = await fetch(url, { mode: 'no-cors' });
            return response.type === 'opaque' || response.ok ? 'answered' : `status ${response.status}`;
          } catch {
            return 'failed';
          }
        };
        return {
          outside: await attempt('https://tiles.example.com/0/0/0.png'),
          image: await new Promise((resolve) => {
            const image = new Image();
            image.onload = () => resolve('answered');
            image.onerror = () => resolve('failed');
            image.src = 'http://192.0.2.7/logo.png';
          }),
          loopback: await attempt('http://127.0.0.1:9/other.html'),
        };
      });
      assert.deepEqual(outcomes, { outside: 'failed', image: 'failed', loopback: 'answered' });
      assert.deepEqual(outsideRequests, ['https://tiles.example.com/0/0/0.png', 'http://192.0.2.7/logo.png']);
    } finally {
      await browser.close();
    }
  });
});
