// The AI assistant in the assembled studio, against a loopback double of the
// cloud service whose chat endpoint is scripted to build a short flight: the
// request becomes a camera shot with its keyframes and an on-screen title, the
// run is one undo step (undo and redo wait while it runs), its process log
// lands beside the project, and nothing leaves the machine. Opening another
// project while a run waits on the model stops the run and rolls it back
// before the other project comes in.
import assert from 'node:assert/strict';
import { readdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { missingPrerequisite, startStatusLog, startStudio } from './harness.mjs';
import { startCloudService } from '../mocks/cloud-service.mjs';

const skip = missingPrerequisite();

const SHOT = {
  id: 'paris-flight',
  name: 'Paris',
  start: 0,
  duration: 6,
  targets: [{ name: 'Eiffel Tower', lon: 2.2945, lat: 48.8584 }],
  intent: { type: 'establish', framing: 'full' },
};

/** While set, the model's answer after the tool calls waits until the test releases it. */
let hold = null;

const HAMBURG_SHOT = { ...SHOT, id: 'hamburg-flight', name: 'Hamburg', targets: [{ name: 'Elbphilharmonie', lon: 9.9841, lat: 53.5413 }] };

function deferred() {
  let resolve;
  const promise = new Promise((settle) => (resolve = settle));
  return { promise, resolve };
}

/** The model's answer to the Hamburg request after its first tool call: held until the test lets it go. */
const heldAnswer = deferred();
/** Settles when the model is asked for that answer. */
const askedAgain = deferred();

/**
 * The scripted model: the first turn calls two tools, the next one sums up. A
 * request for Hamburg calls one tool and then keeps the model thinking.
 */
function scriptedChat(body) {
  const lastRole = body.messages.at(-1)?.role;
  const request = body.messages.findLast((message) => message.role === 'user')?.content ?? '';
  if (request.includes('汉堡')) {
    if (lastRole !== 'user') {
      askedAgain.resolve();
      return heldAnswer.promise;
    }
    const call = { id: 'call-hamburg', type: 'function', function: { name: 'camera_create_shot', arguments: JSON.stringify(HAMBURG_SHOT) } };
    return { choices: [{ message: { role: 'assistant', content: null, tool_calls: [call] } }] };
  }
  if (lastRole === 'user') {
    return {
      choices: [
        {
          message: {
            role: 'assistant',
            content: null,
            tool_calls: [
              { id: 'call-shot', type: 'function', function: { name: 'camera_create_shot', arguments: JSON.stringify(SHOT) } },
              { id: 'call-title', type: 'function', function: { name: 'screen_add_clip', arguments: '{"type":"text"}' } },
            ],
          },
        },
      ],
    };
  }
  const summary = { choices: [{ message: { role: 'assistant', content: '**飞行已完成**：巴黎镜头和标题。' } }] };
  if (!hold) return summary;
  hold.arrived();
  return hold.released.then(() => summary);
}

describe('assistant agent in the studio', { skip: skip ?? false }, () => {
  let studio;
  let guarded;
  let page;
  let cloud;

  before(async () => {
    cloud = await startCloudService({ chat: scriptedChat });
    studio = await startStudio({
      hostArgs: ['--memory-keyring'],
      hostEnv: { VISTAROAM_CLOUD_URL: cloud.origin },
      viewport: { width: 1180, height: 760 },
      prefix: 'vistaroam-agent-',
    });
    ({ guarded, page } = studio);
    await page.click('.project-hub-create');
    await page.waitForSelector('#newProjectModal.open');
    await page.fill('#newProjectName', 'Agent Flight');
    await page.click('#createProjectButton');
    await page.waitForFunction(() => window.__vistaroamTestHooks.studio.getState().ui.statusText === 'Project created');
  });

  after(async () => {
    heldAnswer.resolve({ choices: [{ message: { role: 'assistant', content: 'late' } }] });
    await studio?.stop();
    await cloud?.close();
    assert.deepEqual(guarded?.outsideRequests ?? [], [], 'no request may leave the machine');
    assert.deepEqual(guarded?.consoleErrors ?? [], [], 'the page logged errors');
  });

  const state = () => page.evaluate(() => window.__vistaroamTestHooks.studio.getState());
  const counts = async () => {
    const { timeline } = await state();
    return { keyframes: timeline.cameraKeyframes.length, screenClips: timeline.screenTracks.flatMap((track) => track.clips).length };
  };

  const waitForCounts = (expected) =>
    page.waitForFunction(
      ({ keyframes, screenClips }) => {
        const { timeline } = window.__vistaroamTestHooks.studio.getState();
        return timeline.cameraKeyframes.length === keyframes && timeline.screenTracks.flatMap((track) => track.clips).length === screenClips;
      },
      expected,
    );

  async function signIn() {
    await page.evaluate(() => document.getElementById('authButton').click());
    await page.waitForSelector('#loginModal.open');
    await page.fill('#loginUsername', 'ada');
    await page.fill('#loginPassword', 'secret1');
    const label = await page.textContent('#loginCaptchaChallenge');
    const [left, operator, right] = label.trim().split(' ');
    await page.fill('#loginCaptcha', String(operator === '+' ? Number(left) + Number(right) : Number(left) - Number(right)));
    await page.evaluate(() => document.getElementById('loginTermsAccepted').click());
    await page.evaluate(() => document.getElementById('loginForm').requestSubmit());
    await page.waitForSelector('#authButton.is-authenticated');
  }

  it('turns a request into keyframes and a title in one run, which one undo removes', async () => {
    await signIn();
    await page.click('.right-dock-tabs button:nth-child(2)');
    await page.waitForSelector('.ai-assistant-dock #aiPromptInput');
    assert.equal(await page.textContent('#aiPlanResult .ai-empty-chat strong'), 'AI 地理视频助手');
    await page.click('.ai-mode-switch button:nth-child(2)');
    await page.waitForSelector('.ai-mode-switch button:nth-child(2).active');
    const before = await counts();

    await page.fill('#aiPromptInput', '飞越巴黎埃菲尔铁塔，加一个标题');
    await page.press('#aiPromptInput', 'Enter');
    await page.waitForFunction(() => document.querySelector('#aiPlanResult article:last-child .ai-chat-bubble strong')?.textContent === '飞行已完成');
    await page.waitForFunction(() => !document.getElementById('generateAiPlan').disabled);

    const built = await counts();
    assert.ok(built.keyframes > before.keyframes, 'the shot adds keyframes');
    assert.equal(built.screenClips, before.screenClips + 1);
    const roles = await page.$$eval('#aiPlanResult article', (articles) => articles.map((article) => article.className));
    assert.deepEqual(roles, [
      'ai-chat-message is-user',
      'ai-chat-message is-assistant',
      'ai-chat-message is-tool',
      'ai-chat-message is-tool',
      'ai-chat-message is-assistant',
    ]);

    // Two model requests: the second carries both tool results.
    const chats = cloud.hits('/api/ai/chat');
    assert.equal(chats.length, 2);
    assert.equal(chats[0].body.temperature, 0.25);
    assert.ok(chats[0].body.tools.some((tool) => tool.function.name === 'camera_create_shot'));
    const toolMessages = chats[1].body.messages.filter((message) => message.role === 'tool');
    assert.deepEqual(toolMessages.map((message) => message.tool_call_id), ['call-shot', 'call-title']);
    assert.equal(JSON.parse(toolMessages[0].content).ok, true);

    await page.click('#undoTimelineEdit');
    await waitForCounts(before);
    assert.equal(await page.evaluate(() => document.getElementById('undoTimelineEdit').disabled), true, 'the run was one undo step');

    // The run's process log: JSON Lines with sorted keys in the project's assets folder, and no token in it.
    const projectPath = (await state()).project.path;
    const logFolder = path.join(path.dirname(projectPath), `${path.basename(projectPath, path.extname(projectPath))}.assets`, 'logs', 'ai');
    const files = readdirSync(logFolder).filter((name) => name.endsWith('-produce.jsonl'));
    assert.equal(files.length, 1);
    const text = readFileSync(path.join(logFolder, files[0]), 'utf8');
    assert.doesNotMatch(text, /at-[0-9a-f]{8}-/, 'no access token in the log');
    const records = text.trimEnd().split('\n').map((line) => JSON.parse(line));
    assert.deepEqual(
      records.map((record) => record.type),
      ['session_started', 'model_request', 'model_response', 'tool_started', 'tool_finished', 'tool_started', 'tool_finished', 'model_request', 'model_response', 'session_completed'],
    );
    for (const record of records) assert.deepEqual(Object.keys(record), Object.keys(record).sort());
    assert.equal(records.at(-1).committed, true);
  });

  it('refuses undo while a run is editing, with both buttons disabled, and keeps the step before the run', async () => {
    // Signed in and in produce mode since the case above; one edit of the user's own to undo.
    await page.click('#captureKeyframe');
    await page.waitForFunction(() => !document.getElementById('undoTimelineEdit').disabled);
    const before = await counts();
    let release = () => undefined;
    const arrived = new Promise((resolve) => {
      hold = { arrived: resolve, released: new Promise((done) => (release = done)) };
    });
    try {
      await page.fill('#aiPromptInput', '再飞一次巴黎，加一个标题');
      await page.press('#aiPromptInput', 'Enter');
      // The run's tool calls have edited the project; its next model answer is held.
      await arrived;
      const during = await counts();
      assert.equal(during.screenClips, before.screenClips + 1);
      assert.deepEqual(
        await page.evaluate(() => ['undoTimelineEdit', 'redoTimelineEdit'].map((id) => document.getElementById(id).disabled)),
        [true, true],
      );
      // The shortcut, away from the prompt field (typing keeps Ctrl+Z for the field).
      await page.evaluate(() => document.activeElement?.blur());
      // Every status in order: the autosave of the run's edits may replace the refusal's.
      const statuses = await startStatusLog(page);
      await page.locator('body').press('Control+z');
      await statuses.waitFor('正在进行的编辑（例如 AI 制作）完成前不能撤销或重做');
      assert.deepEqual(await counts(), during, 'the refused undo changed nothing');
    } finally {
      hold = null;
      release();
    }
    await page.waitForFunction(
      () => !document.getElementById('generateAiPlan').disabled && !document.getElementById('undoTimelineEdit').disabled,
    );
    // One undo takes the whole run back; the next one the user's capture.
    await page.click('#undoTimelineEdit');
    await waitForCounts(before);
    await page.waitForFunction(() => !document.getElementById('undoTimelineEdit').disabled);
    await page.click('#undoTimelineEdit');
    await page.waitForFunction(
      (keyframes) => window.__vistaroamTestHooks.studio.getState().timeline.cameraKeyframes.length === keyframes,
      before.keyframes - 1,
    );
  });

  it('stops a run waiting on the model when another project opens, rolls it back, and answers the next request there', async () => {
    const firstPath = (await state()).project.path;
    const otherPath = path.join(path.dirname(firstPath), 'Other Harbour.skyloom');
    writeFileSync(otherPath, JSON.stringify({ format: 'skyloom.project', version: 1, name: 'Other Harbour', settings: {}, keyframes: [], overlayTracks: [] }));
    const before = await counts();

    await page.fill('#aiPromptInput', '飞越汉堡港口');
    await page.press('#aiPromptInput', 'Enter');
    // The shot is in, and the model is asked again: the run now waits on it.
    await page.waitForFunction((n) => window.__vistaroamTestHooks.studio.getState().timeline.cameraKeyframes.length > n, before.keyframes);
    await page.waitForFunction(() => document.getElementById('generateAiPlan').disabled);
    await askedAgain.promise;

    // Every status in order: the stopped run and the opened project report one after the other.
    const statuses = await startStatusLog(page);
    await page.evaluate((p) => window.dispatchEvent(new CustomEvent('vistaroam:open-project-path', { detail: { path: p } })), otherPath);
    await statuses.waitFor('Project opened');
    const opened = await state();
    assert.equal(opened.project.path, otherPath);
    assert.deepEqual([opened.timeline.cameraKeyframes.length, opened.timeline.cameraShots.length], [0, 0], 'nothing of the run reaches the opened project');
    assert.equal(await page.evaluate(() => document.getElementById('generateAiPlan').disabled), false, 'the run has ended');
    // The first project was saved as it stood before the run.
    assert.equal(JSON.parse(readFileSync(firstPath, 'utf8')).keyframes.length, before.keyframes, 'the first project keeps no half of the run');
    assert.equal(await page.$$eval('#aiPlanResult article', (articles) => articles.length), 0);

    // The model's late answer changes nothing, and the next request works in the opened project.
    heldAnswer.resolve({ choices: [{ message: { role: 'assistant', content: 'late' } }] });
    await page.fill('#aiPromptInput', '飞越巴黎埃菲尔铁塔，加一个标题');
    await page.press('#aiPromptInput', 'Enter');
    await page.waitForFunction(() => document.querySelector('#aiPlanResult article:last-child .ai-chat-bubble strong')?.textContent === '飞行已完成');
    const after = await counts();
    assert.ok(after.keyframes > 0);
    assert.equal(after.screenClips, 1);
    assert.equal((await state()).project.path, otherPath);
  });
});
