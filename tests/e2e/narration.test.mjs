// Narration in the assembled studio (headless Chromium against the test host,
// offline): three subtitles spoken through a loopback double of the speech
// service, called by the real back end, from the inspector's narration panel,
// the audio files landing in the project's assets and on the narration track;
// and takes recorded from Chromium's fake microphone, one of them kept through
// a failed store, offered, and stored beside the project saved elsewhere.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { startSpeechService } from '../mocks/speech.mjs';
import { answeringPicker, missingPrerequisite, startStatusLog, startStudio } from './harness.mjs';

const skip = missingPrerequisite();
const API_KEY = 'narration-test-key';
const CUES = [
  { start: 0, duration: 3, text: 'Dawn over the delta' },
  { start: 4, duration: 3, text: 'The river turns east' },
  { start: 8, duration: 3, text: 'Night falls on the coast' },
];

function writeFixtureProject(folder) {
  mkdirSync(folder, { recursive: true });
  const file = path.join(folder, 'Narrated Delta.skyloom');
  writeFileSync(
    file,
    JSON.stringify({
      format: 'skyloom.project',
      version: 1,
      name: 'Narrated Delta',
      settings: { language: 'en', baseProjectDuration: 12 },
      keyframes: [{ id: 'k1', time: 0, name: 'Above', lon: 104, lat: 35, height: 4_500_000, heading: 0, pitch: -90, roll: 0, easing: 'easeInOutCubic', hold: 0, transition: 'smooth' }],
      assets: [],
    }),
  );
  return file;
}

describe('subtitle narration in the studio', { skip: skip ?? false }, () => {
  let studio;
  let page;
  let speech;
  let projectFile;
  let picker;

  before(async () => {
    speech = await startSpeechService();
    // The save dialog answers with the path in the answer file, or is closed when it is empty.
    picker = answeringPicker('vistaroam-narration-picker-');
    studio = await startStudio({
      hostEnv: { VISTAROAM_PICKER: picker.program },
      hostArgs: ['--memory-keyring'],
      viewport: { width: 1100, height: 700 },
      prefix: 'vistaroam-narration-',
      browserArgs: ['--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream'],
    });
    ({ page } = studio);
    // The speech settings as the drawer keeps them: the key in the keyring, the rest in local storage.
    await page.evaluate(
      async ({ endpoint, key }) => {
        localStorage.setItem('vistaroam:tts-service:v1', JSON.stringify({ provider: 'minimax-speech', minimaxEndpoint: endpoint, minimaxModel: 'speech-2.8-hd', minimaxVoice: 'female-yujie' }));
        const answer = await fetch('/ipc/credentials.set', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ name: 'speech.minimaxApiKey', secret: key }) });
        if (!answer.ok) throw new Error(`credentials.set answered ${answer.status}`);
      },
      { endpoint: speech.endpoint, key: API_KEY },
    );
    await page.reload();
    await page.waitForSelector('#projectHubModal.open');
    projectFile = writeFixtureProject(path.join(studio.home, 'Documents', 'Vistaroam', 'Projects', 'Narrated Delta'));
    const opened = await page.evaluate(
      (projectPath) =>
        new Promise((resolve) => window.dispatchEvent(new CustomEvent('vistaroam:open-project-path', { detail: { path: projectPath, onSettled: resolve } }))),
      projectFile,
    );
    assert.equal(opened, true);
  });

  after(async () => {
    await studio?.stop();
    await speech?.close();
    picker?.remove();
    assert.deepEqual(studio?.guarded.outsideRequests ?? [], [], 'no request may leave the machine');
    // The store refused on purpose below is logged; nothing else may be,
    // except the browser's own note that its audio output failed: the test
    // machine has no sound device, and on a starved machine the fake one
    // misses its deadlines while the microphone records.
    const errors = (studio?.guarded.consoleErrors ?? []).filter(
      (text) =>
        !text.startsWith('Failed to save recording') &&
        text !== 'The AudioContext encountered an error from the audio device or the WebAudio renderer.',
    );
    assert.deepEqual(errors, [], 'the page logged errors');
  });

  /** Where the back end keeps the project's audio: the assets folder beside the project file. */
  const audioFolder = () => path.join(path.dirname(projectFile), 'Narrated Delta.assets', 'audio');
  const state = () => page.evaluate(() => window.__vistaroamTestHooks.studio.getState());
  const subtitles = async () => (await state()).timeline.screenTracks.flatMap((track) => track.clips).filter((clip) => clip.role === 'subtitle');

  it('generates narration for three subtitles from the panel: three requests, three files, three clips under their subtitles', async () => {
    await page.evaluate((cues) => window.__vistaroamTestHooks.studio.getCommands().importSubtitleCues(cues), CUES);
    await page.waitForFunction(() => window.__vistaroamTestHooks.studio.getState().timeline.screenTracks.flatMap((t) => t.clips).filter((c) => c.role === 'subtitle').length === 3);
    const [first] = await subtitles();
    await page.evaluate((id) => window.__vistaroamTestHooks.studio.getCommands().selectScreenClip(id), first.id);

    const panel = page.locator('.subtitle-tts-panel');
    await panel.waitFor();
    const [scope, provider, voice] = await panel.locator('select').all();
    assert.deepEqual([await provider.inputValue(), await voice.inputValue()], ['minimax-speech', 'female-yujie']);
    await scope.selectOption('all');
    const button = panel.locator('.subtitle-generate-button');
    assert.equal(await button.textContent(), 'Generate all narration（3）');
    await button.click();

    const feedback = panel.locator('.subtitle-tts-feedback');
    await feedback.waitFor();
    assert.equal(await feedback.getAttribute('class'), 'subtitle-tts-feedback is-success', await feedback.textContent());
    assert.equal(await feedback.textContent(), 'Narration generated for all subtitles: 3');

    assert.equal(speech.requests.length, 3);
    assert.deepEqual(speech.requests.map((r) => r.authorization), Array(3).fill(`Bearer ${API_KEY}`));
    assert.deepEqual(speech.requests.map((r) => r.body.text).sort(), CUES.map((c) => c.text).sort());
    assert.deepEqual(new Set(speech.requests.map((r) => `${r.body.model} ${r.body.voice_setting.voice_id}`)), new Set(['speech-2.8-hd female-yujie']));

    const { timeline, library } = await state();
    const narrationTracks = timeline.audioTracks.filter((track) => track.name === '字幕朗读');
    assert.equal(narrationTracks.length, 1);
    const clips = narrationTracks[0].clips;
    assert.equal(clips.length, 3);
    const spoken = await subtitles();
    for (const subtitle of spoken) {
      assert.ok(subtitle.narrationAssetId, `${subtitle.name} has its narration`);
      const clip = clips.find((c) => c.assetId === subtitle.narrationAssetId);
      assert.ok(clip, `a clip plays ${subtitle.name}'s narration`);
      assert.equal(clip.start, subtitle.start);
      const asset = library.assets.find((a) => a.id === subtitle.narrationAssetId);
      assert.ok(asset.duration > 1 && asset.duration < 1.5, `the tone's length is measured: ${asset.duration}`);
      assert.ok(existsSync(asset.sourcePath), `${asset.sourcePath} exists`);
      assert.equal(path.dirname(asset.sourcePath), audioFolder());
    }
    // After the run the clip offers to speak it again.
    assert.equal(await scope.inputValue(), 'all');
    await scope.selectOption('clip');
    assert.equal(await button.textContent(), 'Regenerate narration');
    assert.equal(await panel.locator('.subtitle-tts-note').textContent(), 'A linked audio clip has been generated. Regenerating replaces it.');
  });

  const recordedAssets = async () => (await state()).library.assets.filter((asset) => /\.(webm|ogg)$/.test(asset.name));
  const audioClipsOf = async (assetId) => (await state()).timeline.audioTracks.flatMap((track) => track.clips).filter((clip) => clip.assetId === assetId);
  const recordFor = async (ms) => {
    await page.click('#recordAudio');
    await page.waitForFunction(() => window.__vistaroamTestHooks.studio.getState().ui.audioRecording.recording);
    await page.waitForTimeout(ms);
    await page.click('#recordAudio');
    await page.waitForFunction(() => !window.__vistaroamTestHooks.studio.getState().ui.audioRecording.recording);
  };

  it("records from the fake microphone onto an audio track at the playhead, as a file of the project's assets", async () => {
    // The previous case's generation autosaves; its status would otherwise land in the middle of this one.
    await page.waitForFunction(() => window.__vistaroamTestHooks.studio.getState().ui.statusText === 'Auto saved');
    await page.evaluate(() => window.__vistaroamTestHooks.studio.controllers.cameraView.updateTimelinePlayhead(5));
    await recordFor(1200);
    // Waits on the asset, not the status, which the autosave soon replaces.
    await page.waitForFunction(() => window.__vistaroamTestHooks.studio.getState().library.assets.some((a) => /\.(webm|ogg)$/.test(a.name)));
    const [take] = await recordedAssets();
    assert.ok(take, 'the take is a project asset');
    assert.ok(existsSync(take.sourcePath), `${take.sourcePath} exists`);
    assert.equal(path.dirname(take.sourcePath), audioFolder());
    const clips = await audioClipsOf(take.id);
    assert.equal(clips.length, 1);
    // Recording runs the camera-path preview, so the playhead has moved on from 5 s when the take lands.
    assert.ok(clips[0].start >= 5, `the take starts at the playhead: ${clips[0].start}`);
  });

  it('offers a take whose store failed: a new recording still starts, and the take lands beside the project saved elsewhere', async () => {
    // The previous take's autosave and its camera-path preview ("Preview
    // complete") set the status too, at times of their own: every status is
    // logged, and the case looks for the failure's among them.
    const statuses = await startStatusLog(page);
    const before = (await recordedAssets()).length;
    const assetCount = (count) =>
      page.waitForFunction((expected) => window.__vistaroamTestHooks.studio.getState().library.assets.filter((a) => /\.(webm|ogg)$/.test(a.name)).length === expected, count);
    await page.route('**/ipc/store_imported_audio_asset', (route) => route.fulfill({ status: 500, contentType: 'text/plain', body: 'No space left on device (os error 28)' }));
    await recordFor(1200);
    await statuses.waitFor('Recording failed: No space left on device (os error 28) · The take is kept until you save it elsewhere or discard it');
    await page.waitForSelector('#recordingKeptModal.open');
    assert.equal(await page.textContent('#keptTakesDetail'), 'Takes that could not be stored in the project: 1. No space left on device (os error 28)');
    assert.equal((await recordedAssets()).length, before);

    // Closed for later, the offer lets the next press record anew, and that take is stored.
    await page.click('#recordingKeptModal [data-close-panel]');
    await page.waitForFunction(() => !document.getElementById('recordingKeptModal').classList.contains('open'));
    await page.unroute('**/ipc/store_imported_audio_asset');
    await recordFor(800);
    await assetCount(before + 1);

    // The kept take is offered again; saving the project elsewhere stores it there.
    await page.waitForSelector('#recordingKeptModal.open');
    const elsewhere = path.join(studio.home, 'Elsewhere', 'Narrated Delta Copy.skyloom');
    mkdirSync(path.dirname(elsewhere), { recursive: true });
    picker.answer(elsewhere);
    await page.click('#saveKeptTakesElsewhere');
    await assetCount(before + 2);
    await page.waitForFunction(() => !document.getElementById('recordingKeptModal').classList.contains('open'));
    assert.equal((await state()).project.path, elsewhere);
    const kept = (await recordedAssets())[0];
    assert.equal(path.dirname(kept.sourcePath), path.join(path.dirname(elsewhere), 'Narrated Delta Copy.assets', 'audio'));
    assert.ok(existsSync(kept.sourcePath));
    assert.equal((await audioClipsOf(kept.id)).length, 1);
  });
});
