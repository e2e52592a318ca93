import { act } from 'react';
import type { ReactNode } from 'react';
import { renderToString } from 'react-dom/server';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { InfoPanelIsland, aspectShapeClass, createIslandMount, createMovableIslandMount, mountAspectMenu } from '../kit/islands';
import { RightDock, SYNC_AI_ASSISTANT_EVENT, getInspectorHost } from '../kit/right-dock';
import { ShellProvider, useShellContext } from '../kit/shell-context';
import { createInitialStudioState, studioActions, updateStudioState } from '../kit/store';
import { projectHeaderTitle } from './studio-header';
import { StudioApp } from './studio-layout';
import { getStudioCommands, registerStudioCommands } from '../kit/studio-commands';
import type { StudioCommands } from '../kit/studio-commands';
import { StudioProvider } from '../kit/studio-provider';
import { afterThisTest, render } from '../kit/test-render';
import { getSurfaceSlot } from '../kit/surface-slots';
import { TransportBar } from './transport-bar';

const initialCommands = getStudioCommands();

const inShell = (element: ReactNode) => (
  <StudioProvider>
    <ShellProvider>{element}</ShellProvider>
  </StudioProvider>
);

beforeEach(() => {
  // One store per page: put it back to its first state before each case.
  act(() => updateStudioState(() => createInitialStudioState()));
});

afterEach(() => registerStudioCommands(initialCommands));

describe('shell context', () => {
  it('translates in the active language and follows a language change', () => {
    function Label() {
      const { t, activeLanguage } = useShellContext();
      return <span>{`${activeLanguage}:${t('export')}:${t('noSuchKey')}`}</span>;
    }
    const host = render(inShell(<Label />));
    expect(host.textContent).toBe('zh-CN:导出:noSuchKey');
    act(() => studioActions.setPreferences({ language: 'en' }));
    expect(host.textContent).toBe('en:Export:noSuchKey');
  });

  it('throws outside its provider', () => {
    function Bare() {
      useShellContext();
      return null;
    }
    expect(() => renderToString(<Bare />)).toThrow('useShellContext must be used inside ShellProvider.');
  });
});

describe('islands', () => {
  it('renders into one root per island and shows only the latest props', () => {
    const element = document.createElement('div');
    const mount = createIslandMount(({ text }: { text: string }) => <b>{text}</b>);
    act(() => mount(element, { text: 'first' }));
    act(() => mount(element, { text: 'second' }));
    expect(element.innerHTML).toBe('<b>second</b>');
    expect(() => act(() => mount(null, { text: 'ignored' }))).not.toThrow();
    expect(element.innerHTML).toBe('<b>second</b>');
  });

  it('moves a movable island to a new element with a new root', () => {
    const first = document.createElement('div');
    const second = document.createElement('div');
    const mount = createMovableIslandMount(({ text }: { text: string }) => <i>{text}</i>);
    act(() => mount(first, { text: 'a' }));
    act(() => mount(second, { text: 'b' }));
    expect([first.innerHTML, second.innerHTML]).toEqual(['', '<i>b</i>']);
  });

  it('marks exactly one aspect active and shapes each by its sides', () => {
    const element = document.createElement('div');
    const aspects = [
      { id: '16:9', label: '16:9', width: 16, height: 9 },
      { id: '9:16', label: '9:16', width: 9, height: 16 },
      { id: '1:1', label: '1:1', width: 1, height: 1 },
    ];
    act(() => mountAspectMenu(element, { activeAspectId: '9:16', aspects }));
    const buttons = [...element.querySelectorAll('button')];
    expect(buttons.map((button) => [button.dataset.aspectId, button.className, button.querySelector('i')?.className])).toEqual([
      ['16:9', 'aspect-option ', 'landscape'],
      ['9:16', 'aspect-option active', 'portrait'],
      ['1:1', 'aspect-option ', 'square'],
    ]);
    expect(aspectShapeClass({ width: 4, height: 3 })).toBe('landscape');
  });

  it.each([
    ['about', true],
    ['terms', false],
  ])('info panel of kind %s shows the product card: %s', (kind, card) => {
    const props = { title: 'T', body: 'B', closeLabel: 'Close', kind, websiteLabel: 'Site', websiteUrl: 'https://example.invalid/' };
    const host = render(<InfoPanelIsland {...props} />);
    expect(host.querySelector('.about-product-card') !== null).toBe(card);
    expect(host.querySelector('#infoModalBody')?.textContent).toBe('B');
    expect(host.querySelector('#infoModal')?.className).toBe('modal-backdrop');
    act(() => studioActions.setPanelOpen('infoModal', true));
    expect(host.querySelector('#infoModal')?.className).toBe('modal-backdrop open');
  });
});

describe('header title', () => {
  it.each([
    ['Untitled', 'C:\\Users\\ana\\Flights\\Alps.skyloom', 'Alps.skyloom'],
    ['Untitled', '/home/ana/flights/coast.skyloom', 'coast.skyloom'],
    ['Coast', null, 'Coast'],
    ['Coast', '/home/ana/flights/', 'Coast'],
  ])('%s at %s reads %s', (name, path, title) => {
    expect(projectHeaderTitle(name, path)).toBe(title);
  });
});

describe('studio frame', () => {
  it('registers the always-rendered slots by the time the first render returns', () => {
    render(<StudioApp />);
    for (const name of ['aspectMenu', 'assetLibrary', 'timeline', 'timelineZoomControls']) {
      expect(getSurfaceSlot(name), name).not.toBeNull();
    }
    expect(getSurfaceSlot('aiAssistantModal')).toBeNull();
    expect(document.querySelector('#sceneCanvas #cesiumContainer')).not.toBeNull();
    expect(getInspectorHost()?.className).toBe('inspector-host');
  });
});

describe('right dock', () => {
  it('shows the AI tab only while logged in and asks for one assistant sync per switch', () => {
    const syncs = vi.fn();
    window.addEventListener(SYNC_AI_ASSISTANT_EVENT, syncs);
    afterThisTest(() => window.removeEventListener(SYNC_AI_ASSISTANT_EVENT, syncs));
    act(() => studioActions.setRightDockTab('ai'));
    const host = render(inShell(<RightDock />));
    const tabs = () => [...host.querySelectorAll('.property-tab')].map((tab) => `${tab.textContent}${tab.classList.contains('active') ? '*' : ''}`);
    expect(tabs()).toEqual(['属性面板*']);
    expect(syncs).not.toHaveBeenCalled();

    // Logging in shows the stored tab, the assistant, and syncs it once.
    act(() => studioActions.setAuthenticated(true));
    expect(tabs()).toEqual(['属性面板', 'AI 助手*']);
    expect(syncs).toHaveBeenCalledTimes(1);
    const tab = (index: number) => act(() => (host.querySelectorAll('.property-tab')[index] as HTMLButtonElement).click());
    tab(0);
    expect(tabs()).toEqual(['属性面板*', 'AI 助手']);
    tab(1);
    expect(tabs()).toEqual(['属性面板', 'AI 助手*']);
    expect(syncs).toHaveBeenCalledTimes(2);
    expect(getSurfaceSlot('aiAssistantModal')).not.toBeNull();

    act(() => studioActions.setAuthenticated(false));
    expect(tabs()).toEqual(['属性面板*']);
    expect(getSurfaceSlot('aiAssistantModal')).toBeNull();
  });
});

describe('transport bar', () => {
  const disabled = (host: HTMLElement) =>
    Object.fromEntries(
      ['undoTimelineEdit', 'redoTimelineEdit', 'duplicateTimelineClip', 'splitTimelineClip', 'generateFollowPathCamera'].map((id) => [
        id,
        (host.querySelector(`#${id}`) as HTMLButtonElement).disabled,
      ]),
    );

  it.each([
    ['camera-keyframe', { duplicateTimelineClip: true, splitTimelineClip: true }],
    ['overlay-clip', { duplicateTimelineClip: false, splitTimelineClip: false }],
    ['audio-clip', { duplicateTimelineClip: false, splitTimelineClip: false }],
    ['screen-clip', { duplicateTimelineClip: false, splitTimelineClip: true }],
    ['effect-clip', { duplicateTimelineClip: false, splitTimelineClip: true }],
  ])('with a selected %s enables duplicate and split by kind', (type, expected) => {
    const host = render(inShell(<TransportBar />));
    act(() => {
      studioActions.setSelection({ type: type as 'overlay-clip', id: 'x-1' });
      studioActions.setTimelineHistoryAvailability(true, false);
    });
    expect(disabled(host)).toEqual({
      undoTimelineEdit: false,
      redoTimelineEdit: true,
      generateFollowPathCamera: true,
      ...expected,
    });
  });

  it('calls the registered commands, from the render after registration on', () => {
    const host = render(inShell(<TransportBar />));
    const undo = vi.fn();
    const setProjectDurationSeconds = vi.fn();
    registerStudioCommands({ ...initialCommands, undoTimelineEdit: undo, setProjectDurationSeconds } as StudioCommands);
    act(() => studioActions.setTimelineHistoryAvailability(true, true));
    act(() => (host.querySelector('#undoTimelineEdit') as HTMLButtonElement).click());
    expect(undo).toHaveBeenCalledTimes(1);

    const field = host.querySelector('#projectDuration') as HTMLInputElement;
    expect(field.value).toBe('10');
    act(() => {
      const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
      setValue.call(field, '12.5');
      field.dispatchEvent(new Event('input', { bubbles: true }));
    });
    expect(setProjectDurationSeconds).toHaveBeenCalledWith(12.5);
  });

  it('imports the same subtitle file twice, and reports a file without cues', async () => {
    const importSubtitleCues = vi.fn();
    const setStatus = vi.fn();
    registerStudioCommands({ ...initialCommands, importSubtitleCues, setStatus } as StudioCommands);
    const parse = (text: string) => (text.trim() ? [{ start: 0, duration: 2, text: text.trim() }] : []);
    const host = render(inShell(<TransportBar services={{ parseSubtitleFile: parse }} />));
    const input = host.querySelector('input[type=file]') as HTMLInputElement;
    const choose = async (file: File) => {
      Object.defineProperty(input, 'files', { configurable: true, value: [file] });
      await act(async () => {
        input.dispatchEvent(new Event('change', { bubbles: true }));
        await new Promise((resolve) => setTimeout(resolve, 0));
      });
    };
    const cues = new File(['Hello'], 'a.srt');
    await choose(cues);
    await choose(cues);
    expect(importSubtitleCues).toHaveBeenCalledTimes(2);
    expect(importSubtitleCues).toHaveBeenLastCalledWith([{ start: 0, duration: 2, text: 'Hello' }]);
    await choose(new File([' '], 'empty.vtt'));
    expect(setStatus).toHaveBeenCalledWith('文件中没有识别到有效字幕');
  });
});
