// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createInitialStudioState, getStudioState, studioActions, updateStudioState } from '../../kit/store';
import { getStudioCommands, registerStudioCommands, type StudioCommands } from '../../kit/studio-commands';
import { StudioProvider } from '../../kit/studio-provider';
import { render } from '../../kit/test-render';
import { ScreenLayer } from './ScreenLayer';
import { defaultScreenTextStyle, defaultTextAnimation, type ScreenClip } from '../../model/screen/screenElements';

const textClip = (patch: Partial<ScreenClip> = {}): ScreenClip => ({
  id: 'screen-clip-1',
  trackId: 'screen-track-1',
  name: 'Title',
  type: 'text',
  visible: true,
  start: 0,
  duration: 10,
  transform: { x: 0.5, y: 0.5, width: 0.4, height: 0.2, rotation: 0, opacity: 1 },
  textStyle: { ...defaultScreenTextStyle(), text: 'Hello' },
  textAnimation: { ...defaultTextAnimation(), enter: 'none', loop: 'none', exit: 'none' },
  ...patch,
});

function showClips(clips: ScreenClip[], time = 1) {
  act(() => {
    studioActions.setTimeline({ currentTime: time, screenTracks: [{ id: 'screen-track-1', name: 'Screen', visible: true, locked: false, clips }] });
  });
}

let previous: StudioCommands;
const calls: unknown[][] = [];

beforeEach(() => {
  updateStudioState(createInitialStudioState());
  previous = getStudioCommands();
  calls.length = 0;
  registerStudioCommands({
    ...previous,
    selectScreenClip: (id: string) => {
      calls.push(['select', id]);
      studioActions.setSelection({ type: 'screen-clip', id });
    },
    // Like the studio, the command edits the clip record in place.
    updateScreenClipTransform: (id: string, patch: object, commit?: boolean) => {
      calls.push(['update', id, patch, commit ?? false]);
      const clip = getStudioState().timeline.screenTracks.flatMap((track) => track.clips).find((candidate) => candidate.id === id);
      if (clip) clip.transform = { ...clip.transform, ...patch };
    },
  });
});

afterEach(() => registerStudioCommands(previous));

function layer() {
  const host = render(
    <StudioProvider>
      <ScreenLayer />
    </StudioProvider>,
  );
  const element = host.querySelector<HTMLElement>('.screen-overlay-layer')!;
  element.getBoundingClientRect = () => ({ left: 0, top: 0, width: 800, height: 400, right: 800, bottom: 400, x: 0, y: 0, toJSON: () => ({}) });
  return host;
}

const pointer = (type: string, x: number, y: number) => new PointerEvent(type, { clientX: x, clientY: y, pointerId: 1, bubbles: true, button: 0 });

describe('screen layer', () => {
  it('shows the clips visible at the playhead, placed and classed as the export draws them', () => {
    const host = layer();
    showClips([
      textClip(),
      textClip({ id: 'screen-clip-2', name: 'Sub', role: 'subtitle', start: 5 }),
      textClip({ id: 'screen-clip-3', name: 'Hidden', visible: false }),
    ]);
    const items = host.querySelectorAll<HTMLElement>('.screen-overlay-item');
    expect(items).toHaveLength(1);
    expect(items[0].className).toBe('screen-overlay-item screen-overlay-text');
    expect(items[0].title).toBe('Title');
    expect(items[0].style.left).toBe('50%');
    expect(items[0].style.width).toBe('40%');
    expect(items[0].textContent).toBe('Hello');

    showClips([textClip(), textClip({ id: 'screen-clip-2', name: 'Sub', role: 'subtitle', start: 5 })], 6);
    expect(host.querySelector('.is-subtitle')?.getAttribute('title')).toBe('Sub');
  });

  it('moves a clip by the pointer travel and commits once on release', () => {
    const host = layer();
    showClips([textClip()]);
    const item = host.querySelector<HTMLElement>('.screen-overlay-item')!;
    act(() => {
      item.dispatchEvent(pointer('pointerdown', 400, 200));
    });
    act(() => {
      window.dispatchEvent(pointer('pointermove', 480, 240));
      window.dispatchEvent(pointer('pointermove', 5000, 240));
      window.dispatchEvent(pointer('pointerup', 5000, 240));
    });
    expect(calls).toEqual([
      ['select', 'screen-clip-1'],
      ['update', 'screen-clip-1', { x: 0.6, y: 0.6 }, false],
      ['update', 'screen-clip-1', { x: 1, y: 0.6 }, false],
      ['update', 'screen-clip-1', { x: 1, y: 0.6 }, true],
    ]);
    // The release removed the listeners: later moves send nothing.
    window.dispatchEvent(pointer('pointermove', 10, 10));
    expect(calls).toHaveLength(4);
  });

  it('commits the unchanged position on a click, and shows handles on the selected clip', () => {
    const host = layer();
    showClips([textClip()]);
    const item = host.querySelector<HTMLElement>('.screen-overlay-item')!;
    act(() => {
      item.dispatchEvent(pointer('pointerdown', 400, 200));
      window.dispatchEvent(pointer('pointerup', 400, 200));
    });
    expect(calls.at(-1)).toEqual(['update', 'screen-clip-1', { x: 0.5, y: 0.5 }, true]);
    const handles = [...host.querySelectorAll('.screen-resize-handle')].map((handle) => handle.className);
    expect(handles).toEqual(['screen-resize-handle nw', 'screen-resize-handle ne', 'screen-resize-handle sw', 'screen-resize-handle se']);
    expect(item.classList.contains('active')).toBe(true);
  });

  it('resizes from a handle and commits the whole transform', () => {
    const host = layer();
    showClips([textClip()]);
    act(() => studioActions.setSelection({ type: 'screen-clip', id: 'screen-clip-1' }));
    const handle = host.querySelector<HTMLElement>('.screen-resize-handle.se')!;
    act(() => {
      handle.dispatchEvent(pointer('pointerdown', 560, 240));
      window.dispatchEvent(pointer('pointermove', 640, 280));
      window.dispatchEvent(pointer('pointerup', 640, 280));
    });
    const committed = calls.at(-1)!;
    expect(committed[3]).toBe(true);
    const transform = committed[2] as { x: number; width: number; height: number; rotation: number };
    expect(transform.width).toBeCloseTo(0.5, 10);
    expect(transform.height).toBeCloseTo(0.3, 10);
    expect(transform.rotation).toBe(0);
    // A handle's gesture is not also a move of the item.
    expect(calls.filter((call) => call[0] === 'select')).toHaveLength(1);
  });
});

vi.stubGlobal('ResizeObserver', class {
  observe() {}
  disconnect() {}
});
