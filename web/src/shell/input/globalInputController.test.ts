import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { setInspectorHost } from '../../kit/right-dock';
import { globalInputController, type GlobalInputDeps } from './globalInputController';

// Every dependency is a recorder: calling deps.x(...) or deps.ctrl.y(...) logs
// "x" or "ctrl.y" with its arguments; `answers` holds what a few of them return.
const answers: Record<string, unknown> = {};
const calls: string[] = [];
const args: unknown[][] = [];
const fn = (name: string) => (...given: unknown[]) => {
  calls.push(name);
  args.push(given);
  return answers[name];
};
const controller = (prefix: string) => new Proxy({}, { get: (_, key) => fn(`${prefix}.${String(key)}`) });
const deps = new Proxy({} as Record<string, unknown>, {
  get(_, key) {
    if (key === 'viewer') return null;
    if (key === 'doc') return document;
    if (typeof key === 'string' && key.endsWith('Controller')) return controller(key);
    return fn(String(key));
  },
}) as unknown as GlobalInputDeps;

// The listeners live as long as the page, so one controller is wired for the file.
const input = globalInputController(deps);
input.wireEvents();
input.wireEvents();

beforeEach(() => {
  calls.length = 0;
  args.length = 0;
  for (const key of Object.keys(answers)) delete answers[key];
});
afterEach(() => {
  document.body.innerHTML = '';
});

function press(key: string, init: KeyboardEventInit = {}, target: Element = document.body) {
  const event = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...init });
  target.dispatchEvent(event);
  return event;
}

function click(element: Element) {
  element.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true }));
}

describe('keyboard shortcuts', () => {
  it.each([
    ['d', { ctrlKey: true }, ['duplicateSelectedTimelineClip']],
    ['D', { ctrlKey: true, altKey: true }, ['duplicateSelectedTimelineClip']],
    ['b', { metaKey: true }, ['splitSelectedTimelineClip']],
    ['z', { ctrlKey: true }, ['undoTimelineEdit']],
    ['Z', { ctrlKey: true, shiftKey: true }, ['redoTimelineEdit']],
    ['z', { metaKey: true, shiftKey: true }, ['redoTimelineEdit']],
    ['y', { ctrlKey: true }, ['redoTimelineEdit']],
    ['z', {}, ['toggleCameraKeyframeAtPlayhead', 'deleteSelectedTimelineItem']],
    ['Delete', {}, ['toggleCameraKeyframeAtPlayhead', 'deleteSelectedTimelineItem']],
  ])('%s %j outside a text field', (key, init, expected) => {
    const event = press(key, init);
    expect(calls.filter((name) => !name.includes('.'))).toEqual(expected);
    expect(event.defaultPrevented).toBe(expected[0] !== 'toggleCameraKeyframeAtPlayhead');
  });

  it('a focused field counts as typing even when the key is sent to the window', () => {
    document.body.innerHTML = '<input id="f">';
    (document.getElementById('f') as HTMLInputElement).focus();
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'z', ctrlKey: true, cancelable: true }));
    expect(calls).not.toContain('undoTimelineEdit');
  });

  it.each([
    ['a shape awaits confirmation', { 'sceneDrawingController.getPendingAsset': { mode: 'line' } }, ['sceneToolsController.discardPendingDrawAsset']],
    ['a drawing is active', { 'sceneDrawingController.getActiveMode': 'line' }, ['sceneToolsController.cancelDrawing', 'setStatus']],
    ['fullscreen preview is on', { 'previewCanvasController.exitFullscreenPreviewIfOpen': true }, []],
  ])('Escape when %s', (_, set, expected) => {
    Object.assign(answers, set);
    const event = press('Escape');
    expect(event.defaultPrevented).toBe(true);
    expect(calls.filter((name) => !/get(PendingAsset|ActiveMode)|exitFullscreen/.test(name))).toEqual(expected);
  });
});

describe('document clicks', () => {
  it.each([
    ['<button id="jumpStart"><i id="hit"></i></button>', ['setCameraAtTime']],
    ['<button id="jumpEnd"></button>', ['getTimelineDuration', 'setCameraAtTime']],
    ['<button id="openSettings"></button>', ['syncProjectControls', 'setPanelOpen']],
    ['<button data-auth-tab="register"></button>', ['authController.setAuthTab']],
    ['<button id="aspectButton"></button>', ['previewCanvasController.toggleAspectMenu']],
    ['<div class="aspect-menu"><button data-aspect-id="9:16"></button></div>', ['previewCanvasController.selectCanvasAspect']],
    ['<button id="drawLine"></button>', ['sceneToolsController.startDrawing']],
    ['<span id="nothing"></span>', []],
  ])('%s', (html, expected) => {
    document.body.innerHTML = html;
    click(document.querySelector('#hit') ?? document.body.firstElementChild!);
    // Window click listeners (menus closing on outside clicks) always run too.
    expect(calls.filter((name) => !name.endsWith('OnOutsideClick'))).toEqual(expected);
  });

  it('a close button closes exactly the panel whose backdrop holds it, and later rows still run', () => {
    document.body.innerHTML = `
      <div id="settingsDrawer" class="settings-backdrop"><div id="infoModal" class="modal-backdrop">
        <button data-close-panel id="exportVideo"><svg><use id="icon"></use></svg></button>
      </div></div>`;
    click(document.getElementById('icon')!);
    const named = calls.filter((name) => !name.endsWith('OnOutsideClick'));
    expect(named).toEqual(['setPanelOpen', 'requestExport']);
    expect(args[0]).toEqual(['infoModal', false]);
  });

  it('clicks inside the inspector host reach the stepper, then the property update', () => {
    document.body.innerHTML = '<div id="host"><button id="step"></button></div>';
    setInspectorHost(document.getElementById('host'));
    click(document.getElementById('step')!);
    setInspectorHost(null);
    expect(calls.filter((name) => !name.endsWith('OnOutsideClick'))).toEqual(['handlePropertyStepperClick', 'updateSelectedProperty']);
  });

  it('prevents the default submission of the account forms only', () => {
    document.body.innerHTML = '<form id="loginForm"></form><form id="placeSearchForm"></form><form id="other"></form>';
    const submit = (id: string) => {
      const event = new Event('submit', { bubbles: true, cancelable: true });
      document.getElementById(id)!.dispatchEvent(event);
      return event.defaultPrevented;
    };
    expect([submit('loginForm'), submit('placeSearchForm'), submit('other')]).toEqual([true, false, false]);
    expect(calls).toEqual(['authController.submitLogin', 'sceneToolsController.searchPlace']);
  });
});
