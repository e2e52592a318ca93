// One table of where a key press counts as typing, run through every keyboard
// route of the studio: the command shortcuts (Ctrl+Z, Ctrl+Y, Ctrl+D, Ctrl+B)
// and the camera track's Space, which the shortcuts hand on to the keyframe
// controller.
import { describe, expect, it } from 'vitest';
import { isTypingTarget } from '../../dom/typingTarget';
import { keyframeController } from '../../scene/camera/keyframeController';
import type { CameraKeyframe } from '../../model/keyframes';
import type { SelectedItem } from '../../model/timeline/timelineModel';
import { routeShortcut, type ShortcutOperations } from './shortcuts';

const TYPING_CASES: [html: string, typing: boolean][] = [
  ['<input id="t">', true],
  ['<textarea id="t"></textarea>', true],
  ['<select id="t"></select>', true],
  ['<div role="textbox"><span id="t">x</span></div>', true],
  ['<div contenteditable="true"><b id="t"></b></div>', true],
  ['<div contenteditable=""><b id="t"></b></div>', true],
  ['<div contenteditable="plaintext-only"><b id="t"></b></div>', true],
  ['<div contenteditable="false"><b id="t"></b></div>', false],
  ['<div contenteditable="true"><p contenteditable="false"><b id="t"></b></p></div>', false],
  ['<button id="t"></button>', false],
  ['<div id="t"></div>', false],
];

function studioKeys() {
  const calls: string[] = [];
  const keyframes: CameraKeyframe[] = [];
  let selected: SelectedItem | null = { type: 'camera-track', id: 'camera' };
  const note = (name: string) => () => void calls.push(name);
  const keyframesController = keyframeController({
    keyframes,
    getCurrentTimelineTime: () => 2,
    setCurrentTimelineTime: () => {},
    getTimelineDuration: () => 10,
    resolveKeyframeTime: (t) => t,
    getSelectedKeyframe: () => null,
    setSelectedItem: (item) => void (selected = item),
    isCameraTrackSelected: () => selected?.type === 'camera-track',
    isSelected: () => false,
    sortKeyframes: () => {},
    renderTimeline: () => {},
    renderInspector: () => {},
    refreshExportSummary: () => {},
    updateTimelinePlayhead: () => {},
    setCameraAtTime: () => {},
    setStatus: () => {},
    markProjectChanged: note('keyframe toggled'),
    readCameraPose: () => ({ lon: 0, lat: 0, height: 1000, heading: 0, pitch: -90, roll: 0 }),
    getSelectedEasing: () => 'linear',
    setCameraPathVisible: () => {},
    // The camera path is hidden, so the globe's entities are never touched.
    viewer: {
      entities: {
        add: () => {
          throw new Error('the camera path is hidden');
        },
        remove: () => true,
      },
      scene: { requestRender: () => {} },
    },
  });
  const ops: ShortcutOperations = {
    duplicateSelectedTimelineClip: note('duplicate'),
    splitSelectedTimelineClip: note('split'),
    undoTimelineEdit: note('undo'),
    redoTimelineEdit: note('redo'),
    hasPendingDrawAsset: () => false,
    discardPendingDrawAsset: () => {},
    isDrawing: () => false,
    cancelDrawing: () => {},
    setStatus: () => {},
    exitFullscreenPreviewIfOpen: () => false,
    toggleCameraKeyframeAtPlayhead: (event) => keyframesController.toggleCameraKeyframeAtPlayhead(event),
    deleteSelectedTimelineItem: () => {},
  };
  return { calls, ops };
}

describe.each(TYPING_CASES)('a key pressed in %s', (html, typing) => {
  const target = () => {
    document.body.innerHTML = html;
    return document.getElementById('t')!;
  };
  const press = (element: Element, key: string, init: KeyboardEventInit = {}) => {
    const event = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...init });
    Object.defineProperty(event, 'target', { value: element });
    return event;
  };

  it(`is ${typing ? '' : 'not '}typing`, () => {
    expect(isTypingTarget(target())).toBe(typing);
  });

  it(`${typing ? 'reaches the field' : 'runs the command'} with Ctrl+Z, Ctrl+Y, Ctrl+D and Ctrl+B`, () => {
    const { calls, ops } = studioKeys();
    const element = target();
    for (const key of ['z', 'y', 'd', 'b']) {
      const event = press(element, key, { ctrlKey: true });
      routeShortcut(event, ops, null);
      expect(event.defaultPrevented).toBe(!typing);
    }
    expect(calls).toEqual(typing ? [] : ['undo', 'redo', 'duplicate', 'split']);
  });

  it(`${typing ? 'leaves Space to the field' : 'toggles a keyframe with Space'} on the camera track`, () => {
    const { calls, ops } = studioKeys();
    const event = press(target(), ' ', { code: 'Space' });
    routeShortcut(event, ops, null);
    expect(event.defaultPrevented).toBe(!typing);
    expect(calls).toEqual(typing ? [] : ['keyframe toggled']);
  });
});
