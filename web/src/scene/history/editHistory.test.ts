import { describe, expect, it, vi } from 'vitest';
import type { SelectedItem } from '../../model/timeline/timelineModel';
import {
  editHistory,
  type EditHistoryDeps,
  type HistoryProjectSettings,
  HISTORY_BUSY_TEXTS,
  HISTORY_LIMIT,
  PROPERTIES_CHANGED_LABEL,
  TRANSACTION_ACTIVE_ERROR,
  TRANSACTION_MISMATCH_ERROR,
} from './editHistory';

interface Clip {
  id: string;
  trackId: string;
  name: string;
  start: number;
  duration: number;
  style?: { color: string };
}
interface Track {
  id: string;
  name: string;
  clips: Clip[];
}
interface Key {
  id: string;
  name: string;
  time: number;
}

function settings(): HistoryProjectSettings {
  return {
    baseProjectDuration: 10,
    activeCanvasAspectId: '16:9',
    theme: 'carbon',
    language: 'en',
    placeLabelsEnabled: false,
    placeLabelsSource: 'arcgis-boundaries-places',
    vectorPlaceLabelsEnabled: false,
    atmosphereEnabled: true,
    vectorPlaceLabelLevels: ['country'],
    imagerySource: 'arcgis-world-imagery',
    imagerySaturation: 1.15,
    mapStyle: 'default',
    terrainEnabled: false,
    terrainExaggeration: 1,
    vectorPlaceLabelSize: 1,
  };
}

/** A history over fake hooks and a clock the test moves by hand. */
function setup(overrides: Partial<EditHistoryDeps> = {}) {
  const keyframes: Key[] = [];
  const overlayTracks: Track[] = [{ id: 'overlay-1', name: 'Overlay 1', clips: [] }];
  const state = {
    clock: 1000,
    selection: null as SelectedItem | null,
    production: null as unknown,
    settings: settings(),
    exportSettings: { format: 'mp4' },
    sequences: 0,
  };
  const calls: string[] = [];
  const availability: [boolean, boolean][] = [];
  const deps: EditHistoryDeps = {
    assets: [],
    audioTracks: [],
    keyframes,
    cameraShots: [],
    effectTracks: [],
    overlayTracks,
    screenTracks: [],
    getSelectedItem: () => state.selection,
    setSelectedItem: (item) => void (state.selection = item),
    getProduction: () => state.production,
    setProduction: (value) => void (state.production = value),
    getProjectSettings: () => state.settings,
    getExportSettings: () => state.exportSettings,
    restoreProjectSettings: async (restored, exportSettings) => {
      calls.push('settings');
      state.settings = restored;
      state.exportSettings = exportSettings as { format: string };
    },
    clearPreviewAudioElements: () => void calls.push('clearAudio'),
    clearAllOverlayEntities: () => void calls.push('clearOverlays'),
    refreshSequences: () => {
      calls.push('sequences');
      state.sequences = keyframes.length;
    },
    renderAssetLibrary: () => void calls.push('renderAssets'),
    renderTimeline: () => void calls.push('renderTimeline'),
    renderInspector: () => void calls.push('renderInspector'),
    seedScienceAnnotations: async () => void calls.push('seed'),
    syncSceneToPlayhead: () => void calls.push('syncScene'),
    refreshExportSummary: () => void calls.push('exportSummary'),
    markProjectChanged: (label) => void calls.push(`mark:${label}`),
    setStatus: (text) => void calls.push(`status:${text}`),
    setHistoryAvailability: (canUndo, canRedo) => void availability.push([canUndo, canRedo]),
    now: () => state.clock,
    logError: () => undefined,
    ...overrides,
  };
  const history = editHistory(deps);
  history.reset();
  /** One edit: the change, then its record, as markProjectChanged does it. */
  const edit = (label: string, change: () => void) => {
    change();
    history.recordChange(label);
  };
  const addKey = (name: string, time = keyframes.length) => edit(`Captured ${name}`, () => keyframes.push({ id: name, name, time }));
  return { history, deps, state, calls, availability, keyframes, overlayTracks, edit, addKey };
}

describe('recording', () => {
  it('reads nothing while being created; a change before the first reset becomes the starting state', () => {
    const read = vi.fn(() => []);
    const keyframes: unknown[] = [];
    const noop = () => undefined;
    const history = editHistory({
      assets: [], audioTracks: [], keyframes, cameraShots: [], effectTracks: [], overlayTracks: [], screenTracks: [],
      getSelectedItem: () => null, setSelectedItem: noop, getProduction: read, setProduction: noop,
      getProjectSettings: settings, getExportSettings: read, restoreProjectSettings: noop,
      clearPreviewAudioElements: noop, clearAllOverlayEntities: noop, refreshSequences: noop, renderAssetLibrary: noop,
      renderTimeline: noop, renderInspector: noop, seedScienceAnnotations: noop, syncSceneToPlayhead: noop,
      refreshExportSummary: noop, markProjectChanged: noop, setStatus: noop, setHistoryAvailability: noop,
    });
    expect(read).not.toHaveBeenCalled();
    keyframes.push({ id: 'k' });
    history.recordChange('Captured Shot 1');
    expect(history.describe().undo).toEqual([]);
    keyframes.push({ id: 'k2' });
    history.recordChange('Captured Shot 2');
    expect(history.describe().undo).toEqual(['Captured Shot 2']);
  });


  it('keeps at most 80 steps: the 81st change drops the first', async () => {
    const { history, keyframes, addKey } = setup();
    for (let i = 1; i <= HISTORY_LIMIT + 1; i += 1) addKey(`Shot ${i}`);
    expect(history.describe().undo).toHaveLength(HISTORY_LIMIT);
    expect(history.describe().undo[0]).toBe('Captured Shot 2');
    for (let i = 0; i < HISTORY_LIMIT; i += 1) await history.undo();
    expect(keyframes.map((k) => k.name)).toEqual(['Shot 1']);
  });

  it.each([
    ['600 ms apart join one step', [0, 600], 1],
    ['700 ms apart make two steps', [0, 700], 2],
    ['a steady stream 500 ms apart slides the window and stays one step', [0, 500, 1000, 1500, 2000], 1],
  ])('property edits %s', async (_name, times, steps) => {
    const { history, state, keyframes, edit } = setup();
    keyframes.push({ id: 'k', name: 'Shot 1', time: 0 });
    history.reset();
    const start = state.clock;
    times.forEach((offset, i) => {
      state.clock = start + offset;
      edit(PROPERTIES_CHANGED_LABEL, () => void (keyframes[0].time = i + 1));
    });
    expect(history.describe().undo).toHaveLength(steps);
    for (let i = 0; i < steps; i += 1) await history.undo();
    expect(keyframes[0].time).toBe(0);
  });

  it('starts a new step for a property edit after another label, even at once', () => {
    const { history, keyframes, addKey, edit } = setup();
    addKey('Shot 1');
    edit(PROPERTIES_CHANGED_LABEL, () => void (keyframes[0].time = 3));
    expect(history.describe().undo).toEqual(['Captured Shot 1', PROPERTIES_CHANGED_LABEL]);
  });

  it('records nothing for a change of selection alone and keeps redo; a real change empties redo', async () => {
    const { history, state, addKey, availability } = setup();
    addKey('Shot 1');
    addKey('Shot 2');
    await history.undo();
    expect(history.describe().redo).toEqual(['Captured Shot 2']);
    state.selection = { type: 'camera-keyframe', id: 'Shot 1' };
    history.recordChange('Selected');
    expect(history.describe()).toEqual({ undo: ['Captured Shot 1'], redo: ['Captured Shot 2'] });
    expect(availability.at(-1)).toEqual([true, true]);
    addKey('Shot 3');
    expect(history.describe()).toEqual({ undo: ['Captured Shot 1', 'Captured Shot 3'], redo: [] });
    expect(availability.at(-1)).toEqual([true, false]);
  });

  it('records moving a keyframe and moving it back as two steps', () => {
    const { history, keyframes, addKey, edit } = setup();
    addKey('Shot 1', 1);
    edit('Moved Shot 1', () => void (keyframes[0].time = 2));
    edit('Moved Shot 1', () => void (keyframes[0].time = 1));
    expect(history.describe().undo).toHaveLength(3);
  });
});

describe('undo and redo', () => {
  it('restores the lists in place, shows the status and marks the project without a new step', async () => {
    const { history, calls, keyframes, addKey, availability } = setup();
    const list = keyframes;
    addKey('Shot 1');
    addKey('Shot 2');
    addKey('Shot 3');
    calls.length = 0;
    await history.undo();
    expect(keyframes).toBe(list);
    expect(keyframes.map((k) => k.name)).toEqual(['Shot 1', 'Shot 2']);
    expect(calls).toContain('mark:撤销：Captured Shot 3');
    expect(calls.at(-1)).toBe('status:撤销：Captured Shot 3');
    expect(calls.indexOf('settings')).toBeLessThan(calls.indexOf('sequences'));
    expect(availability.at(-1)).toEqual([true, true]);
    // During the restore both buttons were off.
    expect(availability).toContainEqual([false, false]);
    expect(history.describe()).toEqual({ undo: ['Captured Shot 1', 'Captured Shot 2'], redo: ['Captured Shot 3'] });

    await history.redo();
    expect(keyframes.map((k) => k.name)).toEqual(['Shot 1', 'Shot 2', 'Shot 3']);
    expect(calls.at(-1)).toBe('status:恢复：Captured Shot 3');
    // Restored records are copies: editing them leaves the stored step alone.
    keyframes[0].time = 99;
    await history.undo();
    await history.redo();
    expect(keyframes[0].time).toBe(0);
  });

  it('keeps the other clip selected when undoing the deletion of the selected clip', async () => {
    const { history, state, overlayTracks, edit } = setup();
    const clip = (id: string, start: number): Clip => ({ id, trackId: 'overlay-1', name: id, start, duration: 2 });
    overlayTracks[0].clips.push(clip('clip-1', 0), clip('clip-2', 3));
    state.selection = { type: 'overlay-clip', id: 'clip-1' };
    history.reset();
    edit('Deleted clip-1', () => {
      overlayTracks[0].clips.splice(0, 1);
      state.selection = { type: 'overlay-clip', id: 'clip-2' };
    });
    await history.undo();
    expect(overlayTracks[0].clips.map((c) => c.id)).toEqual(['clip-1', 'clip-2']);
    expect(state.selection).toEqual({ type: 'overlay-clip', id: 'clip-2' });
  });

  it('returns to the selection before an added (and selected) clip', async () => {
    const { history, state, overlayTracks, edit } = setup();
    state.selection = { type: 'camera-track', id: 'camera' };
    history.reset();
    edit('Added clip-1', () => {
      overlayTracks[0].clips.push({ id: 'clip-1', trackId: 'overlay-1', name: 'a', start: 0, duration: 5 });
      state.selection = { type: 'overlay-clip', id: 'clip-1' };
    });
    await history.undo();
    expect(overlayTracks[0].clips).toEqual([]);
    expect(state.selection).toEqual({ type: 'camera-track', id: 'camera' });
  });

  it('never joins a property edit across a restore', async () => {
    const { history, keyframes, addKey, edit } = setup();
    addKey('Shot 1');
    edit(PROPERTIES_CHANGED_LABEL, () => void (keyframes[0].time = 3));
    await history.undo();
    edit(PROPERTIES_CHANGED_LABEL, () => void (keyframes[0].time = 4));
    expect(history.describe().undo).toEqual(['Captured Shot 1', PROPERTIES_CHANGED_LABEL]);
  });

  it('ignores undo, redo and records while a restore runs', async () => {
    let release: () => void = () => undefined;
    const { history, keyframes, addKey } = setup({
      restoreProjectSettings: () => new Promise<void>((resolve) => (release = resolve)),
    });
    addKey('Shot 1');
    addKey('Shot 2');
    const running = history.undo();
    expect(history.isRestoring()).toBe(true);
    await history.undo();
    history.recordChange('Ignored');
    expect(() => history.beginTransaction('During restore')).toThrow(TRANSACTION_ACTIVE_ERROR);
    // An assistant run asked for right after the click waits for the restore, then opens its transaction.
    let settled = false;
    const opened = history.whenRestored().then(() => {
      settled = true;
      return history.beginTransaction('After restore');
    });
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(settled).toBe(false);
    release();
    await running;
    expect(keyframes.map((k) => k.name)).toEqual(['Shot 1']);
    expect(history.describe()).toEqual({ undo: ['Captured Shot 1'], redo: ['Captured Shot 2'] });
    expect(typeof (await opened)).toBe('string');
  });

  it('finishes a restore whose settings switch fails: counters, views, current state and an error status', async () => {
    // The settings switch throws during the redo.
    const failing = setup({
      restoreProjectSettings: async () => {
        throw new Error('imagery switch failed');
      },
    });
    failing.addKey('Shot 1');
    failing.addKey('Shot 2');
    await failing.history.undo();
    failing.calls.length = 0;
    await failing.history.redo();
    expect(failing.keyframes.map((k) => k.name)).toEqual(['Shot 1', 'Shot 2']);
    expect(failing.state.sequences).toBe(2);
    for (const step of ['sequences', 'renderTimeline', 'renderInspector', 'seed', 'syncScene', 'exportSummary']) {
      expect(failing.calls).toContain(step);
    }
    expect(failing.calls.at(-1)).toBe('status:恢复：Captured Shot 2: imagery switch failed');
    expect(failing.availability.at(-1)).toEqual([true, false]);
    // The failed restore became the current state: a selection change records nothing.
    failing.history.recordChange('Selected');
    expect(failing.history.describe().undo).toEqual(['Captured Shot 1', 'Captured Shot 2']);
  });

  it('keeps every step as it was recorded while records are edited in place, nested members included', async () => {
    const { history, state, overlayTracks, edit } = setup();
    const text = `{"type":"FeatureCollection","features":[]}${' '.repeat(100_000)}`;
    overlayTracks[0].clips.push(
      { id: 'clip-1', trackId: 'overlay-1', name: 'a', start: 0, duration: 2, style: { color: '#111111' } },
      { id: 'clip-2', trackId: 'overlay-1', name: 'b', start: 3, duration: 2, style: { color: '#222222' } },
    );
    state.production = { stage: 'brief', assets: [{ id: 'asset-1', sourceText: text }] };
    history.reset();
    // A restore refills the track list with new records: read the clips afresh each time.
    const clips = () => overlayTracks[0].clips;
    const style = (index: number) => {
      const found = clips()[index].style;
      if (!found) throw new Error('clip without a style');
      return found;
    };
    const shown = () => clips().map((c, i) => [style(i).color, c.start]);
    edit(PROPERTIES_CHANGED_LABEL, () => void (style(0).color = '#aaaaaa'));
    state.clock += 1000;
    edit('Moved b', () => void (clips()[1].start = 5));
    // Edits of the live records after they were recorded, without a record of their own.
    style(0).color = '#ffffff';
    clips()[1].start = 9;
    await history.undo();
    expect(shown()).toEqual([['#aaaaaa', 0], ['#222222', 3]]);
    style(0).color = '#bbbbbb';
    await history.undo();
    expect(shown()).toEqual([['#111111', 0], ['#222222', 3]]);
    await history.redo();
    await history.redo();
    expect(shown()).toEqual([['#aaaaaa', 0], ['#222222', 5]]);
    // The restored lists and production are the editor's own again: editable, and equal to what was kept.
    expect(Object.isFrozen(style(0))).toBe(false);
    expect(state.production).toEqual({ stage: 'brief', assets: [{ id: 'asset-1', sourceText: text }] });
    expect(Object.isFrozen(state.production)).toBe(false);
  });

  it('applies the label levels of a "Vector label levels changed" step on undo', async () => {
    const { history, state, edit } = setup();
    edit('Vector label levels changed', () => void (state.settings = { ...state.settings, vectorPlaceLabelLevels: ['country', 'city'] }));
    await history.undo();
    expect(state.settings.vectorPlaceLabelLevels).toEqual(['country']);
  });
});

describe('transactions', () => {
  it('groups the edits inside into one step labelled by the commit, or by the transaction when blank', () => {
    const { history, addKey, availability } = setup();
    const id = history.beginTransaction('Assistant edit', 'tx-1');
    expect(id).toBe('tx-1');
    addKey('Shot 1');
    addKey('Shot 2');
    expect(history.describe().undo).toEqual([]);
    expect(history.commitTransaction(id, '  Flight over Paris ')).toBe(true);
    expect(history.describe().undo).toEqual(['Flight over Paris']);
    expect(availability.at(-1)).toEqual([true, false]);

    const second = history.beginTransaction('Second');
    expect(second).toMatch(/^[0-9a-f-]{36}$/);
    addKey('Shot 3');
    expect(history.commitTransaction(second, '   ')).toBe(true);
    expect(history.describe().undo).toEqual(['Flight over Paris', 'Second']);
  });

  it('refuses a second transaction and a wrong id, which leaves the open one open', () => {
    const { history } = setup();
    const id = history.beginTransaction('First');
    expect(() => history.beginTransaction('Second')).toThrow(TRANSACTION_ACTIVE_ERROR);
    expect(() => history.commitTransaction('other', 'x')).toThrow(TRANSACTION_MISMATCH_ERROR);
    expect(history.hasOpenTransaction()).toBe(true);
    expect(history.commitTransaction(id, 'x')).toBe(false);
    expect(history.hasOpenTransaction()).toBe(false);
    expect(() => history.commitTransaction(id, 'x')).toThrow(TRANSACTION_MISMATCH_ERROR);
  });

  it('commits a transaction that changed nothing as false without a step', () => {
    const { history, state, addKey } = setup();
    addKey('Shot 1');
    const id = history.beginTransaction('Nothing');
    state.selection = { type: 'camera-keyframe', id: 'Shot 1' };
    expect(history.commitTransaction(id, 'Nothing')).toBe(false);
    expect(history.describe()).toEqual({ undo: ['Captured Shot 1'], redo: [] });
  });

  it('rolls back to the state at its beginning with the message, leaving the stacks and the changed state', async () => {
    const { history, calls, keyframes, state } = setup();
    keyframes.push({ id: 'k', name: 'Shot 1', time: 0 });
    history.reset();
    state.selection = { type: 'camera-keyframe', id: 'k' };
    const id = history.beginTransaction('Assistant');
    keyframes[0].time = 5;
    keyframes.push({ id: 'k2', name: 'Shot 2', time: 6 });
    state.selection = { type: 'camera-keyframe', id: 'k2' };
    calls.length = 0;
    await history.rollbackTransaction(id);
    expect(keyframes).toEqual([{ id: 'k', name: 'Shot 1', time: 0 }]);
    expect(state.selection).toEqual({ type: 'camera-keyframe', id: 'k' });
    expect(calls.at(-1)).toBe('status:Operation rolled back');
    expect(calls.some((call) => call.startsWith('mark:'))).toBe(false);
    expect(history.describe()).toEqual({ undo: [], redo: [] });
    await expect(history.rollbackTransaction(id)).rejects.toThrow(TRANSACTION_MISMATCH_ERROR);
  });

  it('marks the project after a rollback when edits were marked inside, so an autosave of them is overwritten', async () => {
    const autosaved: string[] = [];
    const { history, keyframes, calls } = setup({
      markProjectChanged: (label) => void autosaved.push(label),
    });
    const id = history.beginTransaction('Assistant');
    keyframes.push({ id: 'k', name: 'Shot 1', time: 0 });
    // The root's markProjectChanged: the history sees the edit, the project controller schedules a save.
    history.recordChange('Captured Shot 1');
    await history.rollbackTransaction(id, 'Assistant rolled back');
    expect(keyframes).toEqual([]);
    expect(autosaved).toEqual(['Assistant rolled back']);
    expect(calls.at(-1)).toBe('status:Assistant rolled back');
    expect(history.describe()).toEqual({ undo: [], redo: [] });
  });

  it('refuses undo and redo with a status while open, and offers them again once it is closed', async () => {
    const { history, calls, keyframes, addKey, availability } = setup();
    addKey('Shot 1');
    addKey('Shot 2');
    addKey('Shot 3');
    await history.undo();
    expect(availability.at(-1)).toEqual([true, true]);

    const id = history.beginTransaction('Assistant');
    expect(availability.at(-1)).toEqual([false, false]);
    addKey('Shot 4');
    calls.length = 0;
    await history.undo();
    await history.redo();
    // Nothing was restored: the run's edit stays, and neither stack moved.
    expect(keyframes.map((k) => k.name)).toEqual(['Shot 1', 'Shot 2', 'Shot 4']);
    expect(calls).toEqual([`status:${HISTORY_BUSY_TEXTS.en}`, `status:${HISTORY_BUSY_TEXTS.en}`]);
    expect(history.describe()).toEqual({ undo: ['Captured Shot 1', 'Captured Shot 2'], redo: ['Captured Shot 3'] });
    expect(availability.at(-1)).toEqual([false, false]);

    expect(history.commitTransaction(id, 'Assistant run')).toBe(true);
    expect(availability.at(-1)).toEqual([true, false]);
    // The undone step never comes back: undo takes the run back, then the steps before it.
    await history.undo();
    expect(keyframes.map((k) => k.name)).toEqual(['Shot 1', 'Shot 2']);
    await history.undo();
    expect(keyframes.map((k) => k.name)).toEqual(['Shot 1']);
  });

  it.each([
    ['a commit that changed nothing', false],
    ['a rollback', true],
  ])('offers undo again after %s, and says in the interface language why it waits', async (_name, rollback) => {
    const { history, calls, addKey, availability } = setup({ getLanguage: () => 'zh-CN' });
    addKey('Shot 1');
    const id = history.beginTransaction('Assistant');
    await history.undo();
    expect(calls.at(-1)).toBe(`status:${HISTORY_BUSY_TEXTS['zh-CN']}`);
    if (rollback) await history.rollbackTransaction(id);
    else expect(history.commitTransaction(id, 'Nothing')).toBe(false);
    expect(availability.at(-1)).toEqual([true, false]);
    expect(history.describe().undo).toEqual(['Captured Shot 1']);
  });

  it('forgets an open transaction on reset', () => {
    const { history } = setup();
    history.beginTransaction('Open');
    history.reset();
    expect(history.hasOpenTransaction()).toBe(false);
    expect(() => history.beginTransaction('Next')).not.toThrow();
  });
});

describe('settings restore hook', () => {
  it('hands copies of the stored settings to the restore', async () => {
    const restore = vi.fn();
    const { history, state, edit } = setup({ restoreProjectSettings: restore });
    edit('Map style changed', () => void (state.settings = { ...state.settings, mapStyle: 'antique' }));
    await history.undo();
    expect(restore).toHaveBeenCalledWith(expect.objectContaining({ mapStyle: 'default' }), { format: 'mp4' });
  });
});
