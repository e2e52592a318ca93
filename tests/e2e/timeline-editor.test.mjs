// The timeline editor in the studio with a real pointer (headless Chromium
// against the test host): a text element dragged onto the other screen lane,
// a weather clip trimmed to the least length and dropped onto another clip's
// end, the playhead scrubbed into the margin, a keyframe dragged past the end,
// the zoom keeping the scroll position, the delete key, a locked track, and
// the panel height surviving a reload. After each gesture the autosaved
// project file holds what the timeline shows.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { missingPrerequisite, savedProjectHolding, startStatusLog, startStudio } from './harness.mjs';

const skip = missingPrerequisite();

describe('timeline editor in the studio', { skip: skip ?? false }, () => {
  let studio;
  let guarded;
  let page;
  let projectPath;

  const state = () => page.evaluate(() => window.__vistaroamTestHooks.studio.getState());
  const waitForStatus = (text) =>
    page.waitForFunction((expected) => window.__vistaroamTestHooks.studio.getState().ui.statusText === expected, text);
  const clipsOf = (tracks) => tracks.map((track) => [track.id, track.clips.map((clip) => [clip.id, clip.start, clip.duration])]);
  /** Screen x of a time on the track area (the playhead's maximum is the project duration). */
  const timeToX = async (time) =>
    page.evaluate((t) => {
      const area = document.querySelector('.timeline-fixed-track-area').getBoundingClientRect();
      const visual = Number(document.querySelector('#timelinePlayhead').getAttribute('aria-valuemax')) + 3;
      return area.left + (t / visual) * area.width;
    }, time);
  const centreOf = async (selector) => {
    const box = await page.locator(selector).boundingBox();
    return { x: box.x + box.width / 2, y: box.y + box.height / 2, box };
  };
  const drag = async (from, to, steps = 8) => {
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    await page.mouse.move(to.x, to.y, { steps });
    await page.mouse.up();
  };

  before(async () => {
    studio = await startStudio({ viewport: { width: 1180, height: 760 }, prefix: 'vistaroam-timeline-' });
    ({ guarded, page } = studio);
    await page.click('.project-hub-create');
    await page.waitForSelector('#newProjectModal.open');
    await page.fill('#newProjectName', 'Timeline Flight');
    await page.click('#createProjectButton');
    await waitForStatus('Project created');
    projectPath = (await state()).project.path;
    await page.waitForSelector('#timelineEditor');
  });

  after(async () => {
    await studio?.stop();
    assert.deepEqual(guarded?.outsideRequests ?? [], [], 'no request may leave the machine');
    assert.deepEqual(guarded?.consoleErrors ?? [], [], 'the page logged errors');
  });

  it('draws the camera lane, the ruler and the zoom controls of a new project', async () => {
    assert.equal(await page.locator('.camera-track-label').count(), 1);
    assert.deepEqual(
      await page.locator('.time-tick.major em').allTextContents(),
      ['00:00', '00:02', '00:04', '00:06', '00:08', '00:10', '00:12'],
    );
    assert.equal(await page.locator('.timeline-zoom-controls [aria-live]').textContent(), '100%');
    assert.deepEqual(await page.locator('.track-lane:not(.camera-lane)').evaluateAll((lanes) => lanes.map((lane) => lane.className)), [
      'track-lane overlay-lane',
      'track-lane audio-lane',
    ]);
  });

  it('drags a text element onto the other screen lane, next to the clip there, as one step', async () => {
    await page.click('#addScreenText');
    await page.click('#addScreenText');
    await page.waitForFunction(() => window.__vistaroamTestHooks.studio.getState().timeline.screenTracks.length === 2);
    const [first, second] = (await state()).timeline.screenTracks;
    assert.deepEqual(clipsOf([first, second]).map(([, clips]) => clips.map(([, start, duration]) => [start, duration])), [[[0, 5]], [[0, 5]]]);
    const movedId = second.clips[0].id;
    const from = await centreOf(`[data-screen-clip-id="${movedId}"]`);
    const lane = await centreOf(`.screen-lane[data-screen-track-id="${first.id}"]`);
    // Half a second to the right, onto the first screen lane: the only gap long enough there begins at 5 s.
    await drag(from, { x: from.x + (await timeToX(0.5)) - (await timeToX(0)), y: lane.y });
    await waitForStatus('Auto saved');
    const { timeline } = await state();
    assert.deepEqual(clipsOf(timeline.screenTracks), [
      [first.id, [[first.clips[0].id, 0, 5], [movedId, 5, 5]]],
      [second.id, []],
    ]);
    assert.equal(await page.locator(`.screen-lane[data-screen-track-id="${first.id}"] [data-screen-clip-id="${movedId}"]`).count(), 1);
    const file = await savedProjectHolding(projectPath, (saved) => clipsOf(saved.screenTracks), clipsOf(timeline.screenTracks));
    assert.equal(file.screenTracks[0].clips[1].trackId, first.id);

    // The whole drag, lane change included, is one step back.
    await page.click('#undoTimelineEdit');
    await page.waitForFunction((id) => window.__vistaroamTestHooks.studio.getState().timeline.screenTracks[1].clips[0]?.id === id, movedId);
    assert.deepEqual(clipsOf((await state()).timeline.screenTracks).map(([, clips]) => clips.map(([, start]) => start)), [[0], [0]]);
    await page.click('#redoTimelineEdit');
    await page.waitForFunction(() => window.__vistaroamTestHooks.studio.getState().timeline.screenTracks[1].clips.length === 0);
  });

  it('trims a weather clip to the 0.5 s minimum and drops it onto the end of another clip', async () => {
    await page.click('#addSceneEffect');
    await page.waitForFunction(() => window.__vistaroamTestHooks.studio.getState().timeline.effectTracks.length === 1);
    const effect = (await state()).timeline.effectTracks[0].clips[0];
    const handle = await centreOf(`[data-effect-clip-id="${effect.id}"] [data-resize="end"]`);
    await drag(handle, { x: await timeToX(0.1), y: handle.y });
    await page.waitForFunction(
      (id) => window.__vistaroamTestHooks.studio.getState().timeline.effectTracks[0].clips.find((clip) => clip.id === id)?.duration === 0.5,
      effect.id,
    );
    // Pressed at its middle and let go 0.14 s past 5 s: the start snaps onto the text clip's end.
    const block = await centreOf(`[data-effect-clip-id="${effect.id}"]`);
    const start = (await state()).timeline.effectTracks[0].clips[0].start;
    await drag(block, { x: block.x + (await timeToX(5.14 - start)) - (await timeToX(0)), y: block.y });
    await page.waitForFunction(
      (id) => window.__vistaroamTestHooks.studio.getState().timeline.effectTracks[0].clips.find((clip) => clip.id === id)?.start === 5,
      effect.id,
    );
    assert.deepEqual(clipsOf((await state()).timeline.effectTracks)[0][1], [[effect.id, 5, 0.5]]);
    await savedProjectHolding(projectPath, (saved) => clipsOf(saved.effectTracks), clipsOf((await state()).timeline.effectTracks));
  });

  it('scrubs into the margin and stops at the project end; a keyframe dragged past the end stays there', async () => {
    const ruler = await centreOf('.time-ruler');
    const area = (await page.locator('.timeline-fixed-track-area').boundingBox());
    await drag({ x: await timeToX(2), y: ruler.y }, { x: area.x + area.width - 4, y: ruler.y });
    await page.waitForFunction(() => window.__vistaroamTestHooks.studio.getState().timeline.currentTime === 10);
    assert.equal(await page.getAttribute('#timelinePlayhead', 'aria-valuenow'), '10');

    // A keyframe captured at 3 s, dragged to the far right of the margin.
    await drag({ x: await timeToX(3), y: ruler.y }, { x: await timeToX(3), y: ruler.y }, 1);
    await page.click('#captureKeyframe');
    await page.waitForFunction(() => window.__vistaroamTestHooks.studio.getState().timeline.cameraKeyframes.length === 1);
    const key = (await state()).timeline.cameraKeyframes[0];
    const marker = await centreOf(`[data-keyframe-id="${key.id}"]`);
    await drag(marker, { x: area.x + area.width - 2, y: marker.y });
    await page.waitForFunction(() => window.__vistaroamTestHooks.studio.getState().timeline.cameraKeyframes[0]?.time === 10);
    await savedProjectHolding(projectPath, (saved) => saved.keyframes.map((k) => [k.id, k.time]), [[key.id, 10]]);
    assert.equal((await state()).project.selectedItem?.id, key.id);
  });

  it('zooms in steps of 12 % and keeps the scroll position as a share of the range', async () => {
    const zoomIn = page.locator('.timeline-zoom-button').nth(1);
    await zoomIn.click();
    assert.equal(await page.locator('.timeline-zoom-controls [aria-live]').textContent(), '112%');
    for (let i = 0; i < 5; i += 1) await zoomIn.click();
    assert.equal(await page.locator('.timeline-zoom-controls [aria-live]').textContent(), '197%');
    const fraction = () =>
      page.evaluate(() => {
        const scroller = document.querySelector('.timeline-body-scroll');
        return scroller.scrollLeft / (scroller.scrollWidth - scroller.clientWidth);
      });
    await page.evaluate(() => {
      const scroller = document.querySelector('.timeline-body-scroll');
      scroller.scrollLeft = (scroller.scrollWidth - scroller.clientWidth) / 2;
    });
    const before = await page.evaluate(() => document.querySelector('.timeline-body-scroll').scrollLeft);
    await zoomIn.click();
    assert.equal(await page.locator('.timeline-zoom-controls [aria-live]').textContent(), '221%');
    // The offset is set at the next frame, and the upper part follows the lanes.
    await page.waitForFunction(
      (previous) => {
        const lower = document.querySelector('.timeline-body-scroll');
        return lower.scrollLeft !== previous && document.querySelector('.timeline-fixed-scroll').scrollLeft === lower.scrollLeft;
      },
      before,
    );
    assert.ok(Math.abs((await fraction()) - 0.5) < 0.01, `scroll fraction ${await fraction()}`);
    const zoomOut = page.locator('.timeline-zoom-button').nth(0);
    for (let i = 0; i < 8; i += 1) await zoomOut.click();
    assert.equal(await page.locator('.timeline-zoom-controls [aria-live]').textContent(), '100%');
  });

  it('refuses pointer edits on a locked track and says so', async () => {
    const track = (await state()).timeline.effectTracks[0];
    // The lock is saved, and that status replaces the lock's 650 ms later.
    const statuses = await startStatusLog(page);
    await page.click(`[data-effect-track-lock="${track.id}"]`);
    await statuses.waitFor(`${track.name} locked`);
    // The save's status would otherwise replace the refusal's.
    await waitForStatus('Auto saved');
    const block = await centreOf(`[data-effect-clip-id="${track.clips[0].id}"]`);
    await drag(block, { x: block.x - 120, y: block.y });
    await waitForStatus(`${track.name} is locked`);
    assert.equal((await state()).timeline.effectTracks[0].clips[0].start, 5);
    await page.click(`[data-effect-track-lock="${track.id}"]`);
    await statuses.waitFor(`${track.name} unlocked`);
  });

  it('deletes the selected clip with Delete, but not while a track name is being typed', async () => {
    const { screenTracks } = (await state()).timeline;
    const victim = screenTracks[0].clips[1];
    await page.click(`[data-screen-clip-id="${victim.id}"]`);
    await page.click('.screen-track-label .track-rename-control');
    const field = page.locator('.track-name-input');
    await field.press('Backspace');
    await field.press('Delete');
    assert.equal((await state()).timeline.screenTracks[0].clips.length, 2);
    await field.press('Escape');
    await page.click(`[data-screen-clip-id="${victim.id}"]`);
    await page.keyboard.press('Delete');
    await page.waitForFunction(() => window.__vistaroamTestHooks.studio.getState().timeline.screenTracks[0].clips.length === 1);
    await savedProjectHolding(projectPath, (saved) => clipsOf(saved.screenTracks), clipsOf((await state()).timeline.screenTracks));
  });

  it('keeps the panel height that the resize bar was dragged to across a reload', async () => {
    const bar = await centreOf('#timelineResizer');
    const height = () => page.evaluate(() => document.querySelector('.timeline').getBoundingClientRect().height);
    const before = await height();
    await drag(bar, { x: bar.x, y: bar.y - 90 });
    assert.equal(await page.evaluate(() => document.documentElement.style.getPropertyValue('--timeline-height')), '274px');
    assert.ok(Math.abs((await height()) - before - 90) <= 1);
    await page.reload();
    await page.waitForSelector('#projectHubModal.open');
    assert.equal(await page.evaluate(() => document.documentElement.style.getPropertyValue('--timeline-height')), '274px');
  });
});
