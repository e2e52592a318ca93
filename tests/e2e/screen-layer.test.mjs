// On-screen elements in the studio: an SRT file imported through the subtitle
// button becomes single-line subtitle clips on their track and over the
// preview; a text element dragged with the mouse stores the pointer's travel as
// one undo step; a short MP4 export draws the moved element at its new place.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { missingPrerequisite, startStudio } from './harness.mjs';

const skip = missingPrerequisite();

const SRT = [
  '\uFEFF1',
  '00:00:00,200 --> 00:00:01,500',
  '<i>Over the harbour</i>',
  '',
  '2',
  '00:00:01,500 --> 00:00:04,000 X1:10 X2:20',
  '这是一个非常非常长的字幕句子，它必须被切成两行才能显示完整的内容',
  '',
].join('\r\n');

/** One frame of a video as 8-bit RGB pixels. */
function rgbFrame(file, index, width) {
  const raw = execFileSync('ffmpeg', ['-v', 'error', '-i', file, '-vf', `select=eq(n\\,${index})`, '-frames:v', '1', '-f', 'rawvideo', '-pix_fmt', 'rgb24', '-']);
  return { raw, width, height: raw.length / width / 3 };
}

/**
 * Share of strongly red pixels inside a box given in fractions of the frame.
 * The globe's imagery holds white (ice, clouds) but no pure red, so a red text
 * tells the element's place whatever imagery has loaded.
 */
function redShare({ raw, width, height }, box) {
  let red = 0;
  let all = 0;
  for (let y = Math.floor(box.top * height); y < Math.ceil(box.bottom * height); y += 1) {
    for (let x = Math.floor(box.left * width); x < Math.ceil(box.right * width); x += 1) {
      const at = (y * width + x) * 3;
      all += 1;
      if (raw[at] > 160 && raw[at + 1] < 100 && raw[at + 2] < 100) red += 1;
    }
  }
  return red / all;
}

describe('screen layer and subtitles in the studio', { skip: skip ?? false }, () => {
  let studio;
  let guarded;
  let page;
  let home;

  before(async () => {
    studio = await startStudio({ viewport: { width: 1180, height: 760 }, prefix: 'vistaroam-screen-' });
    ({ home, guarded, page } = studio);
    await page.evaluate(() => window.__vistaroamTestHooks.studio.actions.setPanelOpen('projectHubModal', false));
    await page.waitForSelector('#projectHubModal:not(.open)', { state: 'attached' });
  });

  after(async () => {
    await studio?.stop();
    assert.deepEqual(guarded?.outsideRequests ?? [], [], 'no request may leave the machine');
    assert.deepEqual(guarded?.consoleErrors ?? [], [], 'the page logged errors');
  });

  const state = () => page.evaluate(() => window.__vistaroamTestHooks.studio.getState());
  const subtitleClips = async () =>
    (await state()).timeline.screenTracks.flatMap((track) => track.clips).filter((clip) => clip.role === 'subtitle');

  it('imports an SRT file into single-line subtitle clips shown over the preview', async () => {
    const file = path.join(home, 'harbour.srt');
    writeFileSync(file, SRT);
    await page.setInputFiles('.transport-bar input[type="file"]', file);
    await page.waitForFunction(() =>
      window.__vistaroamTestHooks.studio.getState().timeline.screenTracks.some((track) => track.clips.length === 3),
    );
    const clips = await subtitleClips();
    assert.deepEqual(
      clips.map((clip) => clip.textStyle.text),
      ['Over the harbour', '这是一个非常非常长的字幕句子，', '它必须被切成两行才能显示完整的内容'],
    );
    assert.equal(clips[0].start, 0.2);
    assert.match((await state()).ui.statusText, /[:：] ?3$/);
    await page.evaluate(() => window.__vistaroamTestHooks.studio.controllers.cameraView.updateTimelinePlayhead(0.5));
    await page.waitForSelector('.screen-overlay-item.is-subtitle[title="Over the harbour"]');
  });

  it('drags a text element by the pointer travel, as one undo step', async () => {
    // Clear the subtitles out of the way of the drag: a fresh text element at the playhead.
    await page.evaluate(() => window.__vistaroamTestHooks.studio.controllers.cameraView.updateTimelinePlayhead(0));
    await page.click('#addScreenText');
    await page.waitForSelector('.screen-overlay-text:not(.is-subtitle)');
    const item = page.locator('.screen-overlay-text:not(.is-subtitle)');
    const layer = await page.locator('.screen-overlay-layer').boundingBox();
    const start = await item.boundingBox();
    const before = (await state()).timeline.screenTracks.flatMap((track) => track.clips).find((clip) => clip.role !== 'subtitle');
    const from = { x: start.x + start.width / 2, y: start.y + start.height / 2 };
    const travel = { x: -layer.width * 0.25, y: layer.height * 0.2 };
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    await page.mouse.move(from.x + travel.x / 2, from.y + travel.y / 2, { steps: 3 });
    await page.mouse.move(from.x + travel.x, from.y + travel.y, { steps: 3 });
    await page.mouse.up();
    const moved = (await state()).timeline.screenTracks.flatMap((track) => track.clips).find((clip) => clip.id === before.id);
    assert.ok(Math.abs(moved.transform.x - (before.transform.x - 0.25)) < 0.002, `x ${moved.transform.x}`);
    assert.ok(Math.abs(moved.transform.y - (before.transform.y + 0.2)) < 0.002, `y ${moved.transform.y}`);
    assert.equal((await state()).project.selectedItem?.id, before.id);

    await page.click('#undoTimelineEdit');
    const undone = (await state()).timeline.screenTracks.flatMap((track) => track.clips).find((clip) => clip.id === before.id);
    assert.deepEqual([undone.transform.x, undone.transform.y], [before.transform.x, before.transform.y]);
    await page.click('#redoTimelineEdit');
    const redone = (await state()).timeline.screenTracks.flatMap((track) => track.clips).find((clip) => clip.id === before.id);
    assert.deepEqual([redone.transform.x, redone.transform.y], [moved.transform.x, moved.transform.y]);
  });

  it('exports the moved element at its new place', async () => {
    const clip = (await state()).timeline.screenTracks.flatMap((track) => track.clips).find((c) => c.role !== 'subtitle');
    await page.evaluate((id) => {
      window.__vistaroamTestHooks.studio.controllers.timelineModel.findScreenClip(id).textStyle.color = '#ff0000';
    }, clip.id);
    await page.evaluate(() => window.__vistaroamTestHooks.studio.getCommands().setProjectDurationSeconds(2));
    await page.click('#openExport');
    await page.waitForSelector('#exportModal.open');
    const output = path.join(home, 'screen.mp4');
    await page.evaluate(
      (outputPath) => window.__vistaroamTestHooks.studio.actions.setExportSettings({ resolution: '320x180', fps: 5, format: 'mp4-h264', frameFormat: 'png', outputPath }),
      output,
    );
    await page.click('#exportVideo');
    await page.waitForFunction(
      (expected) => {
        const status = window.__vistaroamTestHooks.studio.getState().ui.statusText;
        return status === expected || status.startsWith('Export failed');
      },
      `Exported ${output}`,
      { timeout: 180_000 },
    );
    assert.equal((await state()).ui.statusText, `Exported ${output}`);
    // The element's text is drawn in red: its new box holds red pixels, its old place far fewer.
    const frame = rgbFrame(output, 0, 320);
    const { x, y, width, height } = clip.transform;
    const movedBox = { left: x - width / 2, right: x + width / 2, top: y - height / 2, bottom: y + height / 2 };
    const oldBox = { left: x + 0.25 - width / 2, right: x + 0.25 + width / 2, top: y - 0.2 - height / 2, bottom: y - 0.2 + height / 2 };
    const atNew = redShare(frame, movedBox);
    const atOld = redShare(frame, oldBox);
    assert.ok(atNew > 0.01 && atNew > atOld * 3, `red at the new place ${atNew}, at the old ${atOld}`);
  });
});
