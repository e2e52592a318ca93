import { describe, expect, it } from 'vitest';
import type { AudioClip } from '../../kit/audio/audioRuntime';
import type { ScreenClip } from '../../model/screen/screenElements';
import { translate } from '../../i18n';
import type { CameraKeyframe } from '../../model/keyframes';
import { timelineDeleteController } from './timelineDeleteController';
import { createTimelineModel, defaultTrackName, type EffectClip, type OverlayClip, type SelectedItem, type TimelineTrack, type TrackKind } from '../../model/timeline/timelineModel';
import { timelineTrackController, type TimelineAsset } from './timelineTrackController';
import { trackStateOperations } from './trackStateOperations';

const overlayClip = (id: string, start: number, duration: number, more: Partial<OverlayClip> = {}): OverlayClip => ({
  id,
  assetId: 'route',
  trackId: 'overlay-1',
  name: id,
  start,
  duration,
  visible: true,
  ...more,
});

/** The three controllers over one set of live lists, with fake scene hooks. */
function setup({ duration = 10, playhead = 0 } = {}) {
  const t = (key: string) => translate(key, 'en');
  const state = { playhead, selection: null as SelectedItem | null, base: duration };
  const lists = {
    keyframes: [] as CameraKeyframe[],
    overlayTracks: [{ id: 'overlay-1', name: 'Overlay 1', visible: true, locked: false, clips: [] }] as TimelineTrack<OverlayClip>[],
    screenTracks: [] as TimelineTrack<ScreenClip>[],
    effectTracks: [] as TimelineTrack<EffectClip>[],
    audioTracks: [{ id: 'audio-1', name: 'Audio 1', visible: true, locked: false, clips: [] }] as TimelineTrack<AudioClip>[],
  };
  const assets: TimelineAsset[] = [
    { id: 'route', kind: 'geojson', name: 'harbour.route.geojson' },
    { id: 'song', kind: 'audio', name: 'song.mp3', duration: 12 },
    { id: 'short', kind: 'audio', name: 'blip.wav', duration: 0.2 },
    { id: 'odd', kind: 'audio', name: 'odd.ogg', duration: 2.34 },
    { id: 'photo', kind: 'image', name: 'photo.jpg' },
  ];
  const counters: Record<TrackKind, [number, number]> = { overlay: [2, 1], screen: [1, 1], effect: [1, 1], audio: [2, 1] };
  const prefix: Record<TrackKind, string> = { overlay: 'clip', screen: 'screen-clip', effect: 'effect-clip', audio: 'audio-clip' };
  const trackId = (kind: TrackKind) => () => {
    const n = counters[kind][0]++;
    return { id: `${kind}-${n}`, name: defaultTrackName(kind, n, t) };
  };
  const clipId = (kind: TrackKind) => () => `${prefix[kind]}-${counters[kind][1]++}`;
  const calls: string[] = [];
  const history: string[] = [];
  const status: string[] = [];
  const contentEnd = () =>
    Math.max(
      0,
      ...[lists.overlayTracks, lists.screenTracks, lists.effectTracks, lists.audioTracks].flatMap((tracks) =>
        (tracks as TimelineTrack[]).flatMap((track) => track.clips.map((clip) => clip.start + clip.duration)),
      ),
    );
  const common = {
    ...lists,
    getCurrentTimelineTime: () => state.playhead,
    setSelectedItem: (item: SelectedItem | null) => void (state.selection = item),
    renderTimeline: () => void calls.push('renderTimeline'),
    renderInspector: () => void calls.push('renderInspector'),
    updateOverlayVisibility: () => void calls.push('overlayVisibility'),
    updateSceneEffects: () => void calls.push('sceneEffects'),
    refreshExportSummary: () => void calls.push('exportSummary'),
    removeOverlayEntities: (id: string) => void calls.push(`removeEntities:${id}`),
    markProjectChanged: (label: string) => void history.push(label),
    setStatus: (text: string) => void status.push(text),
  };
  const tracks = timelineTrackController({
    ...common,
    assets,
    createOverlayClipId: clipId('overlay'),
    createScreenClipId: clipId('screen'),
    createEffectClipId: clipId('effect'),
    createAudioClipId: clipId('audio'),
    createOverlayTrackId: trackId('overlay'),
    createScreenTrackId: trackId('screen'),
    createEffectTrackId: trackId('effect'),
    createAudioTrackId: trackId('audio'),
    getTimelineDuration: () => Math.max(state.base, contentEnd()),
    getSelectedItem: () => state.selection,
    createOverlayEntitiesForClip: async (clip) => void calls.push(`createEntities:${clip.id}`),
    focusOverlayClipEntities: () => undefined,
    defaultOverlayLabelStyle: () => ({ color: '#fff' }),
    overlayDefaults: { style: () => ({ stroke: '#00ff00', width: 4, strokeOpacity: 100, opacity: 100 }), animation: () => ({ preset: 'none', speed: 1, intensity: 0.65 }) },
    warmAudioWaveform: (asset) => void calls.push(`warm:${asset.id}`),
    splitSubtitleCues: (cues) => [...cues].sort((a, b) => a.start - b.start),
    t,
  });
  const model = createTimelineModel({
    ...lists,
    getBaseProjectDuration: () => state.base,
    getCurrentTimelineTime: () => state.playhead,
    getSelectedItem: () => state.selection,
  });
  const deletion = timelineDeleteController({
    ...common,
    stopPreviewAudioClip: (id) => void calls.push(`stopAudio:${id}`),
    getSelection: () => model.getSelection(),
    deleteSelectedKeyframe: () => void calls.push('deleteKeyframe'),
  });
  const trackState = trackStateOperations({ ...common, syncPreviewAudioAtTime: () => void calls.push('syncAudio') });
  return { tracks, deletion, trackState, state, lists, calls, history, status };
}

const span = (clip: { start: number; duration: number }) => [clip.start, Math.round((clip.start + clip.duration) * 10) / 10];

describe('creating tracks', () => {
  it('appends a visible, unlocked track with its default name and records it unless asked not to', () => {
    const { tracks, lists, history, status } = setup();
    expect(tracks.createSceneEffectTrack()).toEqual({ id: 'effect-1', name: 'Effects 1', visible: true, locked: false, clips: [] });
    expect(tracks.createScreenTrack(false).name).toBe('Screen 1');
    expect(lists.screenTracks).toHaveLength(1);
    expect(history).toEqual(['Created Effects 1']);
    expect(status).toEqual(['Created Effects 1', 'Created Screen 1']);
  });
});

describe('adding at the playhead', () => {
  it('puts an overlay on a new track when the first is taken, with one history entry', async () => {
    const { tracks, lists, history, state, calls } = setup({ playhead: 3 });
    lists.overlayTracks[0].clips.push(overlayClip('clip-0', 2, 4));
    const clip = await tracks.addAssetToOverlayWithOptions('route');
    expect(clip).toMatchObject({ id: 'clip-1', trackId: 'overlay-2', name: 'harbour.route', start: 3, duration: 5, labelField: '' });
    expect(clip?.style).toEqual({ stroke: '#00ff00', width: 4, strokeOpacity: 100, opacity: 100 });
    expect(lists.overlayTracks.map((track) => track.name)).toEqual(['Overlay 1', 'Overlay 2']);
    expect(history).toEqual(['Added harbour.route']);
    expect(state.selection).toEqual({ type: 'overlay-clip', id: 'clip-1' });
    expect(calls).toContain('createEntities:clip-1');
  });

  it('checks a given style and animation over the defaults instead of storing them as given', async () => {
    const { tracks } = setup();
    const clip = await tracks.addAssetToOverlayWithOptions('route', {
      style: { stroke: 'not a colour', fill: '#ff000080', strokeOpacity: 0.8, width: 500 },
      animation: { preset: 'no-such-preset', speed: 9 },
    });
    expect(clip?.style).toEqual({ stroke: '#00ff00', fill: '#ff000080', width: 28, strokeOpacity: 80, opacity: 80 });
    expect(clip?.animation).toEqual({ preset: 'none', speed: 5, intensity: 0.65 });
  });

  it('places a clip at the project end, which lengthens the project', async () => {
    const { tracks, state } = setup({ playhead: 10 });
    expect((await tracks.addAssetToOverlayWithOptions('route'))?.start).toBe(10);
    state.playhead = 99;
    const later = await tracks.addAssetToOverlayWithOptions('route', { duration: 2 });
    expect(span(later!)).toEqual([15, 17]);
  });

  it.each([
    ['a 2.34 s asset without a duration', 'odd', {}, { duration: 2.3 }],
    ['a 0.2 s asset', 'short', {}, { duration: 0.5 }],
    ['60 s asked of a 12 s asset', 'song', { duration: 60 }, { duration: 12 }],
    ['a volume of 5', 'song', { volume: 5 }, { volume: 2 }],
    ['fades longer than the clip and an offset past the end', 'song', { duration: 4, fadeIn: 9, offset: 30 }, { fadeIn: 4, offset: 11.5 }],
  ])('adds audio: %s', (_name, assetId, options, expected) => {
    const { tracks } = setup();
    expect(tracks.addAssetToAudioWithOptions(assetId, options)).toMatchObject(expected);
  });

  it('adds audio quietly for callers that record the change themselves', () => {
    const { tracks, history, status, state } = setup();
    const clip = tracks.addAssetToAudioWithOptions('song', {}, { select: false, announce: false });
    expect(clip?.trackId).toBe('audio-1');
    expect(history).toEqual([]);
    expect(status).toEqual([]);
    expect(state.selection).toBeNull();
  });

  it.each([
    ['fog becomes rain, an intensity of 0 becomes 0.05', { effect: 'fog', intensity: 0 }, { effect: 'rain', name: 'Rain', intensity: 0.05 }],
    ['snow keeps its kind and default intensity', { effect: 'snow' }, { effect: 'snow', name: 'Snow', intensity: 0.7 }],
    ['a start that is no number becomes 0', { start: Number.NaN, effect: 'night' }, { start: 0, effect: 'night' }],
  ])('adds an effect: %s', (_name, options, expected) => {
    const { tracks, history } = setup({ playhead: 4 });
    const clip = tracks.addSceneEffectClipWithOptions(options);
    expect(clip).toMatchObject(expected);
    expect(history).toEqual([`Added ${clip.name} effect`]);
  });

  it('refuses assets of the wrong kind and unknown ids without a change', async () => {
    const { tracks, history, lists } = setup();
    expect(await tracks.addAssetToOverlayWithOptions('song')).toBeNull();
    expect(tracks.addAssetToAudioWithOptions('route')).toBeNull();
    expect(tracks.addAssetToScreenImage('song')).toBeNull();
    tracks.addAssetToTimeline('missing');
    expect(history).toEqual([]);
    expect(lists.overlayTracks[0].clips).toEqual([]);
  });

  it('routes assets by kind and adds screen text, tables, charts and images', async () => {
    const { tracks, lists, history } = setup();
    tracks.addAssetToTimeline('photo');
    tracks.addAssetToTimeline('song');
    tracks.addScreenTextClip();
    tracks.addScreenChartClip();
    expect(lists.audioTracks[0].clips).toHaveLength(1);
    expect(lists.screenTracks.map((track) => track.clips.map((clip) => [clip.type, clip.name]))).toEqual([
      [['image', 'photo']],
      [['text', 'Text']],
      [['chart', 'Chart']],
    ]);
    expect(lists.screenTracks[1].clips[0].textStyle?.text).toBe('Text');
    expect(lists.screenTracks[2].clips[0].chartStyle?.title).toBe('Chart');
    expect(history).toEqual(['Added photo', 'Added audio song', 'Added Text', 'Added Chart']);
  });
});

describe('subtitles', () => {
  it('shortens cues only by later clips already on the track', () => {
    const { tracks, lists, status, history } = setup();
    const clips = tracks.addSubtitleClips([
      { start: 1, duration: 3, text: 'First line' },
      { start: 2, duration: 3, text: 'Second line' },
    ]);
    expect(clips.map(span)).toEqual([
      [1, 4],
      [2, 5],
    ]);
    expect(lists.screenTracks[0].name).toBe('Subtitles');
    expect(status.at(-1)).toBe('Subtitles imported: 2');
    expect(history).toEqual(['Subtitles imported: 2']);
  });

  it('fits a cue before the next subtitle, gives a cue at the end 0.5 s and names it from its text', () => {
    const { tracks, state } = setup();
    tracks.addSubtitleClip({ start: 5, duration: 2, text: 'later' });
    expect(tracks.addSubtitleClip({ start: 4, duration: 3, text: 'x' })?.duration).toBe(1);
    const end = tracks.addSubtitleClip({ start: 10, text: '  A   rather long   narration line that goes on  ' });
    expect(end).toMatchObject({ start: 10, duration: 0.5, name: 'A rather long narration ', role: 'subtitle' });
    expect(end?.textStyle).toMatchObject({ fontSize: 36, fontWeight: 700, showBackground: false, outlineWidth: 2 });
    expect(state.selection).toEqual({ type: 'screen-clip', id: end?.id });
  });

  it('uses the placeholder text at the playhead for a cue without text', () => {
    const { tracks, status } = setup({ playhead: 2 });
    expect(tracks.addSubtitleClip()).toMatchObject({ start: 2, duration: 3, narrationText: 'Enter subtitle text' });
    expect(status.at(-1)).toBe('Subtitle added');
  });
});

describe('duplicate and split', () => {
  it('duplicates a clip into the first free place after it', async () => {
    const { tracks, lists, state, history } = setup();
    lists.overlayTracks[0].clips.push(overlayClip('clip-0', 2, 3), overlayClip('clip-9', 5, 2));
    state.selection = { type: 'overlay-clip', id: 'clip-0' };
    await tracks.duplicateSelectedTimelineClip();
    const copy = lists.overlayTracks[0].clips.find((clip) => clip.name === 'clip-0 copy');
    expect(span(copy!)).toEqual([7, 10]);
    expect(lists.overlayTracks[0].clips.map((clip) => clip.start)).toEqual([2, 5, 7]);
    expect(state.selection).toEqual({ type: 'overlay-clip', id: copy?.id });
    expect(history).toEqual(['Duplicated: clip-0 copy']);
  });

  it.each([
    ['nothing selected', null, 'Select a timeline clip to duplicate'],
    ['a keyframe selected', { type: 'camera-keyframe', id: 'k' }, 'Select a timeline clip to duplicate'],
  ] as const)('refuses to duplicate with %s', async (_name, selection, text) => {
    const { tracks, state, status, history } = setup();
    state.selection = selection;
    await tracks.duplicateSelectedTimelineClip();
    expect(status).toEqual([text]);
    expect(history).toEqual([]);
  });

  it('splits an audio clip so the second half plays on from the same point', async () => {
    const { tracks, lists, state, history } = setup({ playhead: 11 });
    lists.audioTracks[0].clips.push({ id: 'a', assetId: 'song', trackId: 'audio-1', name: 'song', start: 10, duration: 4, visible: true, offset: 1, volume: 1, fadeIn: 2, fadeOut: 1.5 });
    state.selection = { type: 'audio-clip', id: 'a' };
    await tracks.splitSelectedTimelineClip();
    const [first, second] = lists.audioTracks[0].clips;
    expect(first).toMatchObject({ start: 10, duration: 1, fadeIn: 1, fadeOut: 0, offset: 1 });
    expect(second).toMatchObject({ start: 11, duration: 3, offset: 2, fadeIn: 0, fadeOut: 1.5 });
    expect(state.selection).toEqual({ type: 'audio-clip', id: second.id });
    expect(history).toEqual(['Split: song']);
  });

  it.each([
    [4, [3, 0]],
    [2, [2, 1]],
  ])('splits an overlay clip [0, 10] with 3 s of label at %s into label durations %j', async (at, labels) => {
    const { tracks, lists, state, calls } = setup({ playhead: at });
    lists.overlayTracks[0].clips.push(overlayClip('c', 0, 10, { labelVisibleDuration: 3 }));
    state.selection = { type: 'overlay-clip', id: 'c' };
    await tracks.splitSelectedTimelineClip();
    const [first, second] = lists.overlayTracks[0].clips;
    expect([first.labelVisibleDuration, second.labelVisibleDuration]).toEqual(labels);
    expect(first).toMatchObject({ duration: at, animationOffset: 0, animationSourceDuration: 10 });
    expect(second).toMatchObject({ start: at, duration: 10 - at, animationOffset: at, animationSourceDuration: 10 });
    expect(calls).toContain('removeEntities:c');
  });

  it.each([
    ['too close to the start', { type: 'overlay-clip', id: 'c' }, 2.4, false, 'Move the playhead inside the selected clip'],
    ['a screen clip', { type: 'screen-clip', id: 's' }, 3, false, 'Select an audio or overlay clip to split'],
    ['a locked track', { type: 'overlay-clip', id: 'c' }, 3, true, 'Overlay 1 is locked and cannot be split'],
  ] as const)('refuses to split %s', async (_name, selection, at, locked, text) => {
    const { tracks, lists, state, status, history } = setup({ playhead: at });
    lists.overlayTracks[0].locked = locked;
    lists.overlayTracks[0].clips.push(overlayClip('c', 2, 3));
    state.selection = selection;
    await tracks.splitSelectedTimelineClip();
    expect(status).toEqual([text]);
    expect(history).toEqual([]);
    expect(lists.overlayTracks[0].clips).toHaveLength(1);
  });
});

describe('delete', () => {
  it('selects the neighbour taking the clip place, then the first keyframe, then nothing', () => {
    const { deletion, lists, state, history, calls } = setup();
    lists.overlayTracks[0].clips.push(overlayClip('a', 0, 1), overlayClip('b', 2, 1));
    deletion.deleteOverlayClip('a');
    expect(state.selection).toEqual({ type: 'overlay-clip', id: 'b' });
    lists.keyframes.push({ id: 'k1' } as CameraKeyframe);
    deletion.deleteOverlayClip('b');
    expect(state.selection).toEqual({ type: 'camera-keyframe', id: 'k1' });
    expect(history).toEqual(['Deleted a', 'Deleted b']);
    expect(calls).toContain('removeEntities:b');
    lists.keyframes.length = 0;
    lists.audioTracks[0].clips.push({ id: 'x', assetId: 'song', trackId: 'audio-1', name: 'x', start: 0, duration: 1, visible: true, offset: 0, volume: 1, fadeIn: 0, fadeOut: 0 });
    deletion.deleteAudioClip('x');
    expect(state.selection).toBeNull();
    expect(calls).toContain('stopAudio:x');
  });

  it('refuses on a locked track: selects the clip and says so', () => {
    const { deletion, lists, state, status, history } = setup();
    lists.overlayTracks[0].locked = true;
    lists.overlayTracks[0].clips.push(overlayClip('a', 0, 1));
    deletion.deleteOverlayClip('a');
    expect(lists.overlayTracks[0].clips).toHaveLength(1);
    expect(state.selection).toEqual({ type: 'overlay-clip', id: 'a' });
    expect(status).toEqual(['Overlay 1 is locked']);
    expect(history).toEqual([]);
  });
});

describe('the delete key', () => {
  it.each([
    ['Delete removes the selected overlay clip', 'Delete', { type: 'overlay-clip', id: 'a' }, 'body', ['Deleted a'], []],
    ['Backspace removes the selected keyframe', 'Backspace', { type: 'camera-keyframe', id: 'k1' }, 'body', [], ['deleteKeyframe']],
    ['a text field keeps the key', 'Delete', { type: 'overlay-clip', id: 'a' }, 'input', [], []],
    ['the camera track has nothing to delete', 'Delete', { type: 'camera-track', id: 'camera' }, 'body', [], []],
    ['other keys do nothing', 'x', { type: 'overlay-clip', id: 'a' }, 'body', [], []],
  ] as const)('%s', (_name, key, selection, target, labels, extra) => {
    const { deletion, lists, state, history, calls } = setup();
    lists.overlayTracks[0].clips.push(overlayClip('a', 0, 1));
    lists.keyframes.push({ id: 'k1' } as CameraKeyframe);
    state.selection = selection;
    const element = document.createElement(target === 'input' ? 'input' : 'div');
    document.body.append(element);
    const event = new KeyboardEvent('keydown', { key, cancelable: true });
    element.addEventListener('keydown', () => deletion.deleteSelectedTimelineItem(event));
    element.dispatchEvent(event);
    element.remove();
    expect(history).toEqual(labels);
    expect(calls.filter((call) => call === 'deleteKeyframe')).toEqual(extra);
    expect(event.defaultPrevented).toBe(labels.length + extra.length > 0);
  });
});

describe('track state', () => {
  it('hides, locks and renames with their texts; a locked track receives no new clip', async () => {
    const { trackState, tracks, lists, history, calls } = setup();
    trackState.toggleTrackVisibility('audio', 'audio-1');
    trackState.toggleTrackLock('overlay', 'overlay-1');
    trackState.renameTrack('overlay', 'overlay-1', '  Routes ');
    expect(history).toEqual(['Audio 1 hidden', 'Overlay 1 locked', 'Renamed Overlay 1']);
    expect(calls).toContain('syncAudio');
    const clip = await tracks.addAssetToOverlayWithOptions('route', { trackId: 'overlay-1' });
    expect(clip?.trackId).toBe('overlay-2');
    expect(lists.overlayTracks[0]).toMatchObject({ name: 'Routes', locked: true, clips: [] });
  });

  it.each([
    ['the same name', 'overlay', 'overlay-1', 'Overlay 1'],
    ['blanks', 'overlay', 'overlay-1', '   '],
    ['an unknown track', 'overlay', 'overlay-9', 'X'],
    ['an unknown kind', 'nonsense', 'overlay-1', 'X'],
  ])('records nothing when renaming to %s', (_name, kind, id, name) => {
    const { trackState, history } = setup();
    trackState.renameTrack(kind as TrackKind, id, name);
    expect(history).toEqual([]);
  });
});
