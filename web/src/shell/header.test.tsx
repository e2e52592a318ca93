import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ShellProvider } from '../kit/shell-context';
import { createInitialStudioState, getStudioState, studioActions, updateStudioState } from '../kit/store';
import { StudioHeader } from './studio-header';
import { StudioProvider } from '../kit/studio-provider';
import { afterThisTest, render } from '../kit/test-render';

const windowOps = vi.hoisted(() => ({
  minimizeWindow: vi.fn(async () => {}),
  toggleMaximizeWindow: vi.fn(async () => {}),
  closeWindow: vi.fn(async () => {}),
  startDraggingWindow: vi.fn(async () => {}),
}));
vi.mock('../bridge', () => windowOps);

function renderHeader() {
  return render(
    <StudioProvider>
      <ShellProvider>
        <StudioHeader />
      </ShellProvider>
    </StudioProvider>,
  );
}

function fire(target: Element, type: string, init: MouseEventInit & { pointerId?: number } = {}) {
  const event = new MouseEvent(type, { bubbles: true, cancelable: true, button: 0, ...init });
  Object.defineProperty(event, 'pointerId', { value: init.pointerId ?? 1 });
  act(() => {
    target.dispatchEvent(event);
  });
}

const opCounts = () => ({
  drag: windowOps.startDraggingWindow.mock.calls.length,
  toggle: windowOps.toggleMaximizeWindow.mock.calls.length,
});

beforeEach(() => {
  act(() => updateStudioState(() => createInitialStudioState()));
  for (const op of Object.values(windowOps)) op.mockClear();
});

describe('title bar', () => {
  it('toggles once per double click whether the press or the double-click event carries it', () => {
    const host = renderHeader();
    const title = host.querySelector('.project-identity strong')!;
    // A web view that counts clicks on the press: the press toggles, the dblclick does not.
    fire(title, 'pointerdown', { detail: 1 });
    fire(title, 'pointerup');
    fire(title, 'pointerdown', { detail: 2 });
    fire(title, 'pointerup');
    fire(title, 'dblclick', { detail: 2 });
    expect(opCounts()).toEqual({ drag: 0, toggle: 1 });
    // One that does not: only the dblclick toggles.
    fire(title, 'pointerdown', { detail: 0 });
    fire(title, 'pointerup');
    fire(title, 'pointerdown', { detail: 0 });
    fire(title, 'pointerup');
    fire(title, 'dblclick', { detail: 2 });
    expect(opCounts()).toEqual({ drag: 0, toggle: 2 });
  });

  it('starts one drag per press past 4 px, none for other pointers, buttons or fields', () => {
    const host = renderHeader();
    const header = host.querySelector('header')!;
    fire(header, 'pointerdown', { clientX: 10, clientY: 10 });
    fire(header, 'pointermove', { clientX: 13, clientY: 10 });
    fire(header, 'pointermove', { clientX: 10, clientY: 10, pointerId: 2 });
    expect(opCounts().drag).toBe(0);
    fire(header, 'pointermove', { clientX: 14, clientY: 10 });
    fire(header, 'pointermove', { clientX: 40, clientY: 10 });
    fire(header, 'pointerup');
    expect(opCounts().drag).toBe(1);

    for (const target of [host.querySelector('#openExport')!, host.querySelector('#projectMenu button')!]) {
      fire(target, 'pointerdown', { clientX: 10, clientY: 10 });
      fire(target, 'pointermove', { clientX: 40, clientY: 10 });
      fire(target, 'pointerup');
      fire(target, 'dblclick', { detail: 2 });
    }
    fire(header, 'pointerdown', { clientX: 10, clientY: 10, button: 2 });
    fire(header, 'pointermove', { clientX: 40, clientY: 10 });
    expect(opCounts()).toEqual({ drag: 1, toggle: 0 });
  });

  it('reports a failed window operation on the console and keeps working', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    windowOps.closeWindow.mockRejectedValueOnce('refused');
    const host = renderHeader();
    await act(async () => (host.querySelector('.window-control.close') as HTMLButtonElement).click());
    expect(error).toHaveBeenCalledWith('Window close failed', 'refused');
    act(() => (host.querySelector('.window-control') as HTMLButtonElement).click());
    expect(windowOps.minimizeWindow).toHaveBeenCalledTimes(1);
  });
});

describe('project menu', () => {
  afterEach(() => document.body.classList.remove('is-focus-mode'));

  const menuOpen = (host: HTMLElement) => host.querySelector('#projectMenu')!.classList.contains('open');
  const click = (element: Element | null) => act(() => (element as HTMLElement).click());

  it('asks before closing an unsaved project without a path; a refusal changes nothing', () => {
    const closes = vi.fn();
    window.addEventListener('vistaroam:close-project', closes);
    afterThisTest(() => window.removeEventListener('vistaroam:close-project', closes));
    const confirm = vi.spyOn(window, 'confirm').mockReturnValue(false);
    const host = renderHeader();
    act(() => studioActions.setProjectHeaderState('dirty'));
    click(host.querySelector('#openProjectMenu'));
    click(host.querySelector('.project-menu-close'));
    expect(confirm).toHaveBeenCalledWith('当前项目尚未保存，关闭后未保存的内容将丢失。仍要关闭吗？');
    expect([closes.mock.calls.length, menuOpen(host)]).toEqual([0, true]);

    confirm.mockReturnValue(true);
    click(host.querySelector('.project-menu-close'));
    expect([closes.mock.calls.length, menuOpen(host)]).toEqual([1, false]);

    // A project with a file closes without asking.
    confirm.mockClear();
    act(() => studioActions.setProjectPath('/home/ana/coast.skyloom'));
    click(host.querySelector('#openProjectMenu'));
    click(host.querySelector('.project-menu-close'));
    expect([confirm.mock.calls.length, closes.mock.calls.length]).toEqual([0, 2]);
  });

  it('closes on a click outside, lets the settings click reach the document, and opens the new-project dialog', () => {
    const host = renderHeader();
    const documentClicks = vi.fn();
    document.addEventListener('click', documentClicks);
    afterThisTest(() => document.removeEventListener('click', documentClicks));

    click(host.querySelector('#openProjectMenu'));
    click(host.querySelector('#projectMenu'));
    expect(menuOpen(host)).toBe(true);
    click(document.body);
    expect(menuOpen(host)).toBe(false);

    click(host.querySelector('#openProjectMenu'));
    documentClicks.mockClear();
    click(host.querySelector('#openSettings'));
    expect([menuOpen(host), documentClicks.mock.calls.length]).toEqual([false, 1]);

    click(host.querySelector('#openProjectMenu'));
    click(host.querySelector('#newProject'));
    expect([menuOpen(host), getStudioState().ui.openPanels.newProjectModal]).toEqual([false, true]);
  });

  it('labels the focus-mode item by the focus-mode events', () => {
    document.body.classList.add('is-focus-mode');
    const host = renderHeader();
    const label = () => host.querySelector('#projectMenu kbd')!.previousElementSibling!.textContent;
    expect(label()).toBe('退出专注模式');
    act(() => {
      window.dispatchEvent(new CustomEvent('vistaroam:focus-mode-changed', { detail: { open: false } }));
    });
    expect(label()).toBe('专注模式');
  });
});
