import { describe, expect, it, vi } from 'vitest';
import { createInitialStudioState, createStudioActions, createStudioStore } from './store';

function freshStore() {
  const store = createStudioStore(createInitialStudioState());
  return { store, actions: createStudioActions(store) };
}

describe('studio store updates', () => {
  it('copies only the slices a patch names and keeps the others by identity', () => {
    const { store } = freshStore();
    const before = store.getState();
    store.update({ project: { name: 'Coast' }, ui: { statusText: 'Saved' } });
    const after = store.getState();
    expect(after).not.toBe(before);
    expect(after.project).not.toBe(before.project);
    expect(after.project).toEqual({ ...before.project, name: 'Coast' });
    expect(after.ui.statusText).toBe('Saved');
    for (const slice of ['timeline', 'library', 'preferences'] as const) expect(after[slice]).toBe(before[slice]);
    // A ui patch without openPanels keeps the map itself.
    expect(after.ui.openPanels).toBe(before.ui.openPanels);
    // The previous record is never modified.
    expect(before.project.name).toBe('Untitled Earth Project');
    expect(before.ui.statusText).toBe('Ready');
  });

  it('merges openPanels one level deeper', () => {
    const { store, actions } = freshStore();
    actions.setPanelOpen('infoModal', true);
    actions.setPanelOpen('feedbackModal', true);
    const panels = store.getState().ui.openPanels;
    expect(panels).toEqual({ infoModal: true, feedbackModal: true });
    actions.setStatusText('Loading terrain');
    expect(store.getState().ui.openPanels).toBe(panels);
    store.update({ ui: { openPanels: { infoModal: false } } });
    expect(store.getState().ui.openPanels).toEqual({ infoModal: false, feedbackModal: true });
  });

  it('stacks open panels in the order they were opened, so a dialog opened from another lies above it', () => {
    const { store, actions } = freshStore();
    const stack = () => store.getState().ui.panelStack;
    actions.setPanelOpen('settingsDrawer', true);
    actions.setPanelOpen('labelPackModal', true);
    expect(stack()).toEqual(['settingsDrawer', 'labelPackModal']);
    actions.setPanelOpen('labelPackModal', false);
    actions.setPanelOpen('onlineAssetModal', true);
    actions.setPanelOpen('loginModal', true);
    expect(stack()).toEqual(['settingsDrawer', 'onlineAssetModal', 'loginModal']);
    // Asked for again, an open panel comes to the top.
    actions.setPanelOpen('settingsDrawer', true);
    expect(stack()).toEqual(['onlineAssetModal', 'loginModal', 'settingsDrawer']);
    // A patch of the open-panel map moves the stack with it.
    store.update({ ui: { openPanels: { loginModal: false, exportModal: true } } });
    expect(stack()).toEqual(['onlineAssetModal', 'settingsDrawer', 'exportModal']);
  });

  it('keeps untouched slices when a function-form action copies ui', () => {
    const { store, actions } = freshStore();
    const before = store.getState();
    actions.setPanelOpen('settingsDrawer', true);
    const after = store.getState();
    expect(after.ui).not.toBe(before.ui);
    for (const slice of ['project', 'timeline', 'library', 'preferences'] as const) expect(after[slice]).toBe(before[slice]);
  });

  it('notifies listeners in order with (next, previous), once per function, and not for an unchanged record', () => {
    const { store } = freshStore();
    const calls: string[] = [];
    const first = vi.fn(() => calls.push('first'));
    const second = vi.fn(() => calls.push('second'));
    store.subscribe(first);
    store.subscribe(second);
    store.subscribe(first);
    const previous = store.getState();
    store.update({ timeline: { currentTime: 3 } });
    expect(calls).toEqual(['first', 'second']);
    expect(first).toHaveBeenCalledWith(store.getState(), previous);

    store.update((state) => state);
    expect(calls).toHaveLength(2);

    // An empty patch still builds a new record and notifies.
    store.update({});
    expect(calls).toHaveLength(4);
  });

  it('stops notifying a removed listener; a throwing listener leaves the new state in place', () => {
    const { store, actions } = freshStore();
    const removed = vi.fn();
    const after = vi.fn();
    store.subscribe(removed)();
    store.subscribe(() => {
      throw new Error('listener failed');
    });
    store.subscribe(after);
    expect(() => actions.setCurrentTime(5)).toThrow('listener failed');
    expect(store.getState().timeline.currentTime).toBe(5);
    expect(removed).not.toHaveBeenCalled();
    expect(after).not.toHaveBeenCalled();
  });
});

describe('studio actions', () => {
  it('forces PNG frames for a PNG sequence until the frame format is set again', () => {
    const { store, actions } = freshStore();
    const settings = () => store.getState().ui.exportSettings;
    actions.setExportSettings({ format: 'png-sequence' });
    expect(settings()).toMatchObject({ format: 'png-sequence', frameFormat: 'png', resolution: '2560x1440', fps: 30 });
    actions.setExportSettings({ frameFormat: 'jpeg' });
    expect(settings().frameFormat).toBe('png');
    actions.setExportSettings({ format: 'mp4-h264' });
    expect(settings()).toMatchObject({ format: 'mp4-h264', frameFormat: 'png' });
    actions.setExportSettings({ frameFormat: 'jpeg' });
    expect(settings().frameFormat).toBe('jpeg');
  });

  it.each([
    [false, 'inspector'],
    [true, 'ai'],
  ])('setAuthenticated(%s) while the dock shows "ai" leaves the tab %s', (authenticated, tab) => {
    const { store, actions } = freshStore();
    actions.setAuthenticated(true);
    actions.setRightDockTab('ai');
    actions.setAuthenticated(authenticated);
    expect(store.getState().ui).toMatchObject({ authenticated, rightDockTab: tab });
  });

  it('writes each action into its own key and stores values unchanged', () => {
    const { store, actions } = freshStore();
    const assets = [{ id: 'asset-1', name: 'a.gpx', kind: 'gpx' as const, sizeLabel: '1 KB', importedAt: 'Imported' }];
    const tracks = [{ id: 'overlay-1', name: 'Overlay 1', visible: true, locked: false, clips: [] }];
    actions.setAssets(assets);
    actions.setTimeline({ overlayTracks: tracks });
    actions.setTimelineHistoryAvailability(true, false);
    actions.setSelection({ type: 'overlay-clip', id: 'clip-1' });
    actions.setPreferences({ theme: 'forest' });
    const state = store.getState();
    expect(state.library.assets).toBe(assets);
    expect(state.timeline.overlayTracks).toBe(tracks);
    expect(state.timeline.currentTime).toBe(0);
    expect(state.ui.timelineHistory).toEqual({ canUndo: true, canRedo: false });
    expect(state.project.selectedItem).toEqual({ type: 'overlay-clip', id: 'clip-1' });
    expect(state.preferences).toMatchObject({ theme: 'forest', language: 'zh-CN' });
    expect(Object.keys(actions)).toHaveLength(30);
  });
});
