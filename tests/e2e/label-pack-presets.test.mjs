// A label-pack preset installed from the label-pack window: the Wikidata
// landmark pack is built by the back end from a loopback SPARQL mock, listed
// with its rows, and installed again from the files on disk without a request.
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { mapServicesForTests, missingPrerequisite, startStudio } from './harness.mjs';
import { startRecordingServer } from '../mocks/loopback-server.mjs';

const skip = missingPrerequisite();
const PRESET = 'wikidata-china-landmarks';

const binding = (id, label, coord) => ({
  item: { type: 'uri', value: `http://www.wikidata.org/entity/${id}` },
  itemLabel: { type: 'literal', value: label },
  coord: { type: 'literal', value: coord },
});
const ANSWER = JSON.stringify({
  head: { vars: ['item', 'itemLabel', 'coord', 'typeLabel'] },
  results: { bindings: [binding('Q1', '天安门', 'Point(116.391 39.907)'), binding('Q2', '外滩', 'Point(121.49 31.24)')] },
});

describe('label-pack presets in the studio', { skip: skip ?? false }, () => {
  let studio;
  let page;
  let sparql;
  let root;

  before(async () => {
    sparql = await startRecordingServer((url, res) => {
      if (url.pathname !== '/sparql') return void res.writeHead(404).end();
      res.writeHead(200, { 'Content-Type': 'application/sparql-results+json' }).end(ANSWER);
    });
    const { endpoints } = await mapServicesForTests();
    root = mkdtempSync(path.join(tmpdir(), 'vistaroam-label-root-'));
    studio = await startStudio({
      cwd: root,
      hostEnv: { VISTAROAM_ENDPOINTS: JSON.stringify({ ...endpoints, wikidataSparql: `${sparql.origin}/sparql` }) },
      viewport: { width: 900, height: 600 },
      prefix: 'vistaroam-label-presets-',
    });
    ({ page } = studio);
  });

  after(async () => {
    await studio?.stop();
    await sparql?.close();
    if (root) rmSync(root, { recursive: true, force: true });
    assert.deepEqual(studio?.guarded.outsideRequests ?? [], [], 'no request may leave the machine');
    assert.deepEqual(studio?.guarded.consoleErrors ?? [], [], 'the page logged errors');
  });

  const inPage = (fn, arg) => page.evaluate(fn, arg);
  const clickIn = (selector) => inPage((target) => document.querySelector(target).click(), selector);
  const install = `[data-label-source-install="${PRESET}"]`;

  it('installs the preset through the back end and lists it with its rows', async () => {
    await inPage(() => window.__vistaroamTestHooks.studio.actions.setPanelOpen('projectHubModal', false));
    await inPage(() => window.__vistaroamTestHooks.studio.actions.setPanelOpen('settingsDrawer', true));
    await page.waitForSelector('#openLabelPackManager', { state: 'attached' });
    await clickIn('#openLabelPackManager');
    await page.waitForSelector('#labelPackModal.open');
    await clickIn(install);
    await page.waitForSelector('.label-pack-item', { timeout: 60_000 });
    const meta = await inPage(() => document.querySelector('.label-pack-item .label-pack-meta').innerText);
    assert.match(meta, /Wikidata China/);
    assert.match(meta, /Wikidata \/ CC0 \/ 2 \//);
    assert.equal(await inPage((target) => document.querySelector(target).disabled, install), true);
    assert.equal(sparql.hits('/sparql').length, 5);
    assert.ok(existsSync(path.join(root, 'label-packs/Wikidata', PRESET, `${PRESET}.txt`)));
  });

  it('installs it again from the disk without a request', async () => {
    await clickIn('[data-label-pack-remove]');
    await page.waitForFunction(() => document.querySelectorAll('.label-pack-item').length === 0);
    await clickIn(install);
    await page.waitForSelector('.label-pack-item', { timeout: 60_000 });
    assert.match(await inPage(() => document.querySelector('.label-pack-item .label-pack-meta').innerText), /CC0 \/ 2 \//);
    assert.equal(sparql.hits('/sparql').length, 5);
  });
});
