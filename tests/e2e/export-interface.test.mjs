// Export through the interface against the real back end: the real scene in
// headless Chromium, the export controllers, the test host and FFmpeg. Every
// format is checked with ffprobe; a cancel halfway must leave nothing behind.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { launchBrowser, missingPrerequisite, openGuardedPage, startTestHost } from './harness.mjs';
import { settleGlobe, unreachableOrigin, waitForScene } from '../mocks/scene-page-server.mjs';
import { startExportPageServer } from '../../web/src/pages/exportPageServer.mjs';

const skip = missingPrerequisite() ?? false;
const FPS = 10;
const SECONDS = 2;
const FRAMES = FPS * SECONDS;

const KEYFRAMES = [
  { id: 'k1', name: 'A', time: 0, lon: 0, lat: 10, height: 30_000_000, heading: 0, pitch: -90, roll: 0, easing: 'linear', hold: 0, transition: 'smooth' },
  { id: 'k2', name: 'B', time: 1, lon: 70, lat: 20, height: 16_000_000, heading: 0, pitch: -90, roll: 0, easing: 'linear', hold: 0, transition: 'smooth' },
  { id: 'k3', name: 'C', time: 2, lon: 140, lat: 30, height: 9_000_000, heading: 0, pitch: -90, roll: 0, easing: 'linear', hold: 0, transition: 'smooth' },
];

function ffprobe(file) {
  const out = execFileSync('ffprobe', ['-v', 'error', '-count_frames', '-show_entries', 'stream=codec_type,codec_name,width,height,nb_read_frames:format=duration', '-of', 'json', file]);
  return JSON.parse(out.toString());
}

/** One frame of a video (or an image file) as 8-bit grey pixels. */
function greyFrame(file, index) {
  const select = index === undefined ? [] : ['-vf', `select=eq(n\\,${index})`];
  return execFileSync('ffmpeg', ['-v', 'error', '-i', file, ...select, '-frames:v', '1', '-f', 'rawvideo', '-pix_fmt', 'gray', '-']);
}

function meanDifference(a, b) {
  assert.equal(a.length, b.length);
  let sum = 0;
  for (let i = 0; i < a.length; i += 1) sum += Math.abs(a[i] - b[i]);
  return sum / a.length;
}

/** The brightest grey value inside a box of a 320-pixel-wide frame. */
function brightestIn(grey, { left, top, right, bottom }) {
  let most = 0;
  for (let y = top; y < bottom; y += 1) for (let x = left; x < right; x += 1) most = Math.max(most, grey[y * 320 + x]);
  return most;
}
// Where the white title sits (centre 0.5, 0.24 of the frame), and a corner of empty space.
const TITLE_BOX = { left: 110, top: 34, right: 210, bottom: 52 };
const SPACE_CORNER = { left: 0, top: 0, right: 20, bottom: 20 };

describe('export through the interface', { skip }, () => {
  let work;
  let host;
  let server;
  let browser;
  let guarded;
  let page;

  before(async () => {
    work = mkdtempSync(path.join(tmpdir(), 'vistaroam-export-e2e-'));
    execFileSync('ffmpeg', ['-v', 'error', '-f', 'lavfi', '-i', 'sine=frequency=440:duration=3', path.join(work, 'tone.wav')]);
    host = await startTestHost({ cwd: work });
    const dead = await unreachableOrigin();
    const names = ['arcgisOnline', 'arcgisElevation', 'cesiumIonApi', 'cesiumIonAssets', 'geovisEarthTiles', 'geovisEarthLabelTiles', 'gaodeTiles', 'maptiler', 'openStreetMap'];
    server = await startExportPageServer(host, { endpoints: Object.fromEntries(names.map((name) => [name, dead])) });
    browser = await launchBrowser();
    guarded = await openGuardedPage(browser, { viewport: { width: 480, height: 320 } });
    page = guarded.page;
    await page.goto(server.url, { timeout: 180_000 });
    await waitForScene(page);
    await page.evaluate(
      ({ keyframes, tone, seconds }) => {
        const exp = window.__export;
        exp.setKeyframes(keyframes);
        exp.setBaseDuration(seconds);
        exp.assets.push({ id: 'asset-1', kind: 'audio', name: 'tone.wav', sourcePath: tone, duration: 3 });
        exp.audioTracks.push({ id: 'audio-1', name: 'Audio', visible: true, locked: false, clips: [
          { id: 'audio-clip-1', trackId: 'audio-1', assetId: 'asset-1', name: 'tone', start: 0, duration: seconds, offset: 0, visible: true, volume: 1, fadeIn: 0.2, fadeOut: 0.2 },
        ] });
        exp.screenTracks.push({ id: 'screen-1', name: 'Screen', visible: true, locked: false, clips: [{
          id: 'screen-clip-1', trackId: 'screen-1', name: 'Title', start: 0, duration: seconds, visible: true, type: 'text',
          transform: { x: 0.5, y: 0.24, width: 0.42, height: 0.12, rotation: 0, opacity: 1 },
          textStyle: { presetId: 'clean', text: 'Vistaroam', fontFamily: 'sans-serif', fontSize: 20, fontWeight: 800, color: '#ffffff', backgroundColor: '#000000', backgroundOpacity: 60, showBackground: true, outlineColor: '#000000', outlineWidth: 2, align: 'center' },
        }] });
        exp.scene.setCameraAtTime(0);
      },
      { keyframes: KEYFRAMES, tone: path.join(work, 'tone.wav'), seconds: SECONDS },
    );
    await settleGlobe(page);
  });

  after(async () => {
    await guarded?.context.close();
    await browser?.close();
    await server?.close();
    await host?.stop();
    if (work) rmSync(work, { recursive: true, force: true });
  });

  const exportWith = (settings) =>
    page.evaluate(async (patch) => {
      const exp = window.__export;
      exp.setSettings(patch);
      const before = exp.record.completed.length;
      await exp.orchestrator.requestExport();
      return { result: exp.record.completed[before] ?? null, status: exp.record.statuses.at(-1), logs: exp.record.logs };
    }, settings);

  const VIDEO_FORMATS = [
    ['mp4-h264', 'out.mp4', 'h264'],
    ['prores-422', 'out.mov', 'prores'],
    ['webm-vp9', 'out.webm', 'vp9'],
  ];

  for (const [format, name, codec] of VIDEO_FORMATS) {
    it(`exports ${format} with every frame, the audio and a moving camera`, async () => {
      const output = path.join(work, name);
      const { result, status, logs } = await exportWith({ resolution: '320x180', fps: FPS, format, frameFormat: 'jpeg', outputPath: output });
      assert.ok(result, `no result: ${status} ${logs.join(' | ')}`);
      assert.equal(result.path, output);
      assert.equal(status, `Exported ${output}`);
      const probe = ffprobe(output);
      const video = probe.streams.find((s) => s.codec_type === 'video');
      const audio = probe.streams.find((s) => s.codec_type === 'audio');
      assert.deepEqual([video.codec_name, video.width, video.height, Number(video.nb_read_frames)], [codec, 320, 180, FRAMES]);
      assert.ok(audio, 'the audio clip is mixed in');
      assert.ok(Math.abs(Number(probe.format.duration) - SECONDS) < 0.15, `duration ${probe.format.duration}`);
      const first = greyFrame(output, 0);
      assert.ok(meanDifference(first, greyFrame(output, FRAMES - 1)) > 2, 'first and last frames differ');
      assert.ok(brightestIn(first, TITLE_BOX) > 180, 'the title is composited over the globe');
      assert.ok(brightestIn(first, SPACE_CORNER) < 60, 'nothing bright outside the title');
    });
  }

  it('exports a PNG sequence with every frame at the chosen size', async () => {
    const output = path.join(work, 'sequence');
    const { result, status } = await exportWith({ resolution: '320x180', fps: FPS, format: 'png-sequence', frameFormat: 'jpeg', outputPath: output });
    assert.ok(result, status);
    const files = readdirSync(output).filter((f) => f.endsWith('.png')).sort();
    assert.equal(files.length, FRAMES);
    assert.match(files[0], /^frame_\d{6}\.png$/);
    const probe = ffprobe(path.join(output, files[0]));
    assert.deepEqual([probe.streams[0].codec_name, probe.streams[0].width, probe.streams[0].height], ['png', 320, 180]);
    const first = greyFrame(path.join(output, files[0]));
    const last = greyFrame(path.join(output, files.at(-1)));
    assert.ok(meanDifference(first, last) > 2, 'first and last frames differ');
    assert.ok(brightestIn(last, TITLE_BOX) > 180, 'the title is composited over the globe');
  });

  for (const format of ['mp4-h264', 'png-sequence']) {
    it(`a cancel halfway through ${format} leaves no frames folder and no partial output`, async () => {
      const exportsDir = path.join(work, 'exports');
      const beforeEntries = existsSync(exportsDir) ? readdirSync(exportsDir) : [];
      const outcome = await page.evaluate(async (patch) => {
        const exp = window.__export;
        exp.setSettings(patch);
        const before = exp.record.completed.length;
        const running = exp.orchestrator.requestExport();
        while (exp.progress.getExportProgress() < 0.5) await new Promise((resolve) => setTimeout(resolve, 5));
        await exp.orchestrator.cancelExport(exp.progress.getExportProgress());
        await running;
        return { completed: exp.record.completed.length - before, status: exp.record.statuses.at(-1), exporting: document.body.classList.contains('is-exporting') };
      }, { resolution: '320x180', fps: FPS, format, frameFormat: 'jpeg', outputPath: '' });
      assert.deepEqual(outcome, { completed: 0, status: 'Export canceled', exporting: false });
      const afterEntries = existsSync(exportsDir) ? readdirSync(exportsDir) : [];
      assert.deepEqual(afterEntries.filter((e) => !beforeEntries.includes(e)), []);
    });
  }

  it('draws a chart through an off-screen ECharts instance and a table, leaving no container behind', async () => {
    const drawn = await page.evaluate(async () => {
      const { composeScreenElements, newScreenElementFields } = window.__export.screen;
      const canvas = document.createElement('canvas');
      canvas.width = 320;
      canvas.height = 180;
      const ctx = canvas.getContext('2d');
      const base = { trackId: 'screen-1', start: 0, duration: 2, visible: true };
      const box = (x) => ({ x, y: 0.5, width: 0.5, height: 0.5, rotation: 0, opacity: 1 });
      const chart = { id: 'c', name: 'Rain', ...base, ...newScreenElementFields({ type: 'chart', name: 'Rain' }), transform: box(0.25) };
      const table = { id: 't', name: 'Table', ...base, ...newScreenElementFields({ type: 'table', name: 'Table' }), transform: box(0.75) };
      await composeScreenElements(ctx, [chart, table], [], 1, 320, 180, 1);
      const coverage = (left) => {
        const data = ctx.getImageData(left, 0, 160, 180).data;
        let covered = 0;
        for (let i = 3; i < data.length; i += 4) if (data[i] > 0) covered += 1;
        return Math.round((covered / (data.length / 4)) * 100) / 100;
      };
      const leftovers = [...document.body.children].filter((el) => el.style && el.style.left === '-10000px').length;
      return { chart: coverage(0), table: coverage(160), leftovers };
    });
    // Each fills its half-size box (the table's border strokes reach half a pixel beyond it).
    assert.ok(Math.abs(drawn.chart - 0.5) <= 0.02 && Math.abs(drawn.table - 0.5) <= 0.02, JSON.stringify(drawn));
    assert.equal(drawn.leftovers, 0);
  });

  it('reduces an audio asset to 1800 waveform peaks read through the local-file route', async () => {
    const wave = await page.evaluate(async () => {
      const exp = window.__export;
      await exp.audio.warmWaveform(exp.assets[0]);
      const data = exp.audio.getWaveform('asset-1');
      const fallbacks = exp.record.logs.filter((line) => line.startsWith('Audio waveform'));
      return data && { count: data.peaks.length, duration: data.duration, lowest: Math.min(...data.peaks), highest: Math.max(...data.peaks), fallbacks };
    });
    assert.deepEqual(wave?.fallbacks, [], 'read straight from the file');
    assert.ok(wave, 'a waveform was made');
    assert.equal(wave.count, 1800);
    assert.ok(Math.abs(wave.duration - 3) < 0.05, `duration ${wave.duration}`);
    // A steady tone: every bucket holds a full peak.
    assert.ok(wave.highest === 1 && wave.lowest > 0.9, JSON.stringify(wave));
  });

  it('stays on loopback', () => {
    assert.deepEqual(guarded.outsideRequests, []);
  });
});
