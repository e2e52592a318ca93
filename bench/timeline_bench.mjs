// Timeline editor benchmark in headless Chromium: a project with 20 tracks
// (8 overlay, 4 screen, 4 effect, 4 audio with decoded waveforms) and 1,000
// clips. Measures one full render of the editor (mounting it, and re-rendering
// it after a zoom change moves every block), and one pointer-move step of a
// clip drag across overlay lanes (snap targets, gap fitting, the lane change,
// the re-render and the layout it forces), median over 200 moves. Goals: a
// full render under 50 ms, a drag step well under one 16 ms frame.
// Run: node bench/timeline_bench.mjs   (prints one JSON object per measurement)
import { readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchBrowser, openGuardedPage } from '../tests/e2e/harness.mjs';
import { bundleEntry } from '../tests/mocks/source-files.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const web = path.join(here, '..', 'web');

const PROJECT = { tracks: { overlay: 8, screen: 4, effect: 4, audio: 4 }, clipsPerTrack: 50, clipSeconds: 4, gapSeconds: 1, keyframes: 40 };
const MOVES = 200;
const RENDERS = 30;

function pageHtml() {
  const css = ['styles/themes.css', 'styles/base.css', 'scene/timeline/timeline.css']
    .map((file) => readFileSync(path.join(web, 'src', file), 'utf8'))
    .join('\n');
  return `<!doctype html><html><head><meta charset="utf-8"><title>timeline bench</title>
<style>${css}
html,body{margin:0;height:100%;background:#101516}#slot{position:absolute;left:0;right:0;bottom:0;height:360px}</style>
</head><body><div id="slot"></div><script type="module" src="/timelinePage.js"></script></body></html>`;
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const round = (value) => +value.toFixed(2);

async function main() {
  // The style sheets are put into the page as they stand.
  const script = await bundleEntry('web/src/scene/testing/timelinePage.ts');
  const html = pageHtml();
  const server = createServer((req, res) => {
    if (req.url === '/timelinePage.js') res.writeHead(200, { 'Content-Type': 'text/javascript' }).end(script);
    else res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' }).end(html);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const browser = await launchBrowser();
  try {
    const guarded = await openGuardedPage(browser, { viewport: { width: 1280, height: 720 } });
    const { page } = guarded;
    await page.goto(`http://127.0.0.1:${server.address().port}/`);
    await page.waitForFunction(() => document.querySelector('#slot'));
    const result = await page.evaluate(
      async ({ project, moves, renders }) => {
        const { startTimelinePage } = await import('/timelinePage.js');
        const settle = () => document.getElementById('slot').getBoundingClientRect() && document.body.offsetHeight;
        const mountStart = performance.now();
        const timeline = startTimelinePage(document.getElementById('slot'), project);
        settle();
        const mountMs = performance.now() - mountStart;
        // Let the measurements of the first layout land before timing re-renders.
        await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));

        const renderTimes = [];
        for (let i = 0; i < renders; i += 1) {
          timeline.state.zoom = i % 2 ? 1 : 1.12;
          const start = performance.now();
          timeline.render.renderTimeline();
          settle();
          renderTimes.push(performance.now() - start);
        }
        timeline.state.zoom = 1;
        timeline.render.renderTimeline();

        // A clip in the middle of the first overlay lane, dragged back and forth across the eight overlay lanes.
        const block = document.querySelector('[data-clip-id="overlay-clip-1-25"]');
        const box = block.getBoundingClientRect();
        const lanes = [...document.querySelectorAll('.overlay-lane')].map((lane) => lane.getBoundingClientRect());
        const x0 = box.left + box.width / 2;
        const y0 = box.top + box.height / 2;
        block.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true, cancelable: true, clientX: x0, clientY: y0, pointerId: 1 }));
        const stepTimes = [];
        for (let i = 0; i < moves; i += 1) {
          const lane = lanes[(i >> 3) % lanes.length];
          const x = x0 + 260 * Math.sin(i / 9);
          const y = lane.top + lane.height / 2;
          const start = performance.now();
          window.dispatchEvent(new PointerEvent('pointermove', { clientX: x, clientY: y, pointerId: 1 }));
          settle();
          stepTimes.push(performance.now() - start);
        }
        window.dispatchEvent(new PointerEvent('pointerup', { pointerId: 1 }));
        const clip = timeline.model.findOverlayClip('overlay-clip-1-25');

        // The snapping and gap fitting alone, for the same clip.
        const snapTimes = [];
        for (let i = 0; i < moves; i += 1) {
          const start = performance.now();
          timeline.model.snapClipMoveStart(clip, 100 + 40 * Math.sin(i / 9), clip.duration, timeline.model.getTimelineDuration());
          snapTimes.push(performance.now() - start);
        }
        const clips = ['overlayTracks', 'screenTracks', 'effectTracks', 'audioTracks'].reduce(
          (sum, name) => sum + timeline.lists[name].reduce((count, track) => count + track.clips.length, 0),
          0,
        );
        return {
          clips,
          tracks: document.querySelectorAll('.track-lane:not(.camera-lane)').length,
          elements: document.querySelectorAll('#slot *').length,
          mountMs,
          renderTimes,
          stepTimes,
          snapTimes,
          marks: timeline.state.marks,
          endTrack: clip.trackId,
        };
      },
      { project: PROJECT, moves: MOVES, renders: RENDERS },
    );
    if (result.marks.length !== 1 || result.marks[0] !== 'Clip timing changed') throw new Error(`the drag recorded ${JSON.stringify(result.marks)}`);
    console.log(
      JSON.stringify({
        bench: 'timeline full render (20 tracks, 1,000 clips)',
        tracks: result.tracks,
        clips: result.clips,
        domElements: result.elements,
        firstMountMs: round(result.mountMs),
        medianRerenderMs: round(median(result.renderTimes)),
        maxRerenderMs: round(Math.max(...result.renderTimes)),
        goalMs: 50,
      }),
    );
    console.log(
      JSON.stringify({
        bench: 'timeline clip drag, one pointer move (snap, gaps, lane change, re-render, layout)',
        moves: result.stepTimes.length,
        medianMs: round(median(result.stepTimes)),
        p95Ms: round([...result.stepTimes].sort((a, b) => a - b)[Math.floor(result.stepTimes.length * 0.95)]),
        snapAndGapOnlyMedianMs: round(median(result.snapTimes)),
        endedOn: result.endTrack,
        goalMs: 16,
      }),
    );
    if (guarded.consoleErrors.length) throw new Error(`the page logged errors: ${guarded.consoleErrors.join('\n')}`);
  } finally {
    await browser.close();
    await new Promise((resolve) => server.close(resolve));
  }
}

await main();
