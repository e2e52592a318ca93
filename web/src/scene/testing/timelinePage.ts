// A bare page with the timeline editor wired to its render and pointer
// controllers over a generated project, with the scene's hooks doing nothing:
// the timeline benchmark drives it in headless Chromium. It puts the wired
// objects on `window.__timeline`.
import type { AudioClip } from '../../kit/audio/audioRuntime';
import type { ScreenClip } from '../../model/screen/screenElements';
import type { CameraKeyframe } from '../../model/keyframes';
import { translate } from '../../i18n';
import { timelineInteractions } from '../timeline/timelineInteractions';
import {
  createTimelineModel,
  isCameraTrackSelected,
  isSelected,
  sortKeyframesInPlace,
  type EffectClip,
  type OverlayClip,
  type SelectedItem,
  type TimelineClip,
  type TimelineTrack,
} from '../../model/timeline/timelineModel';
import { timelineIslandMounts } from '../timeline/timelineIslands';
import { lateBoundPointerHandlers, timelineRender } from '../timeline/timelineRender';

export interface TimelinePageProject {
  /** Tracks per kind, in the order overlay, screen, effect, audio. */
  tracks: { overlay: number; screen: number; effect: number; audio: number };
  clipsPerTrack: number;
  clipSeconds: number;
  gapSeconds: number;
  keyframes: number;
}

const newTrack = <C extends TimelineClip>(id: string, name: string): TimelineTrack<C> => ({ id, name, visible: true, locked: false, clips: [] });

/** Every track holds clips of `clipSeconds` with `gapSeconds` between them; audio clips have decoded peaks. */
export function generateTimelineProject(project: TimelinePageProject) {
  const { clipsPerTrack, clipSeconds, gapSeconds } = project;
  const step = clipSeconds + gapSeconds;
  const lay = <C extends TimelineClip>(kind: string, count: number, clip: (trackId: string, id: string, start: number) => C) =>
    Array.from({ length: count }, (_, t) => {
      const track = newTrack<C>(`${kind}-${t + 1}`, `${kind} ${t + 1}`);
      for (let i = 0; i < clipsPerTrack; i += 1) track.clips.push(clip(track.id, `${kind}-clip-${t + 1}-${i}`, i * step + (t % 3) * 0.5));
      return track;
    });
  const base = (trackId: string, id: string, start: number) => ({ id, trackId, name: id, start, duration: clipSeconds, visible: true });
  const overlayTracks = lay<OverlayClip>('overlay', project.tracks.overlay, (trackId, id, start) => ({
    ...base(trackId, id, start),
    assetId: 'route',
    animation: { preset: start % 2 ? 'flow' : 'none', speed: 1, intensity: 1 },
  }));
  const screenTracks = lay<ScreenClip>('screen', project.tracks.screen, (trackId, id, start) => ({
    ...base(trackId, id, start),
    type: 'text',
    transform: { x: 0.5, y: 0.8, width: 0.4, height: 0.1, rotation: 0, opacity: 1 },
  }));
  const effectTracks = lay<EffectClip>('effect', project.tracks.effect, (trackId, id, start) => ({
    ...base(trackId, id, start),
    effect: 'rain',
    intensity: 0.7,
  }));
  const audioTracks = lay<AudioClip>('audio', project.tracks.audio, (trackId, id, start) => ({
    ...base(trackId, id, start),
    assetId: 'music',
    offset: start % 30,
    volume: 1,
    fadeIn: 0,
    fadeOut: 0,
  }));
  const keyframes: CameraKeyframe[] = Array.from({ length: project.keyframes }, (_, i) => ({
    id: `key-${i}`,
    name: `Shot ${i + 1}`,
    time: i * 3,
    lon: 0,
    lat: 0,
    height: 1_000_000,
    heading: 0,
    pitch: -90,
    roll: 0,
    easing: 'easeInOutCubic',
    hold: i % 2,
    transition: 'smooth',
  }));
  const peaks = Array.from({ length: 1800 }, (_, i) => 0.5 + 0.45 * Math.sin(i / 7) * Math.sin(i / 131));
  const assets = [
    { id: 'route', kind: 'geojson', name: 'route.geojson' },
    { id: 'music', kind: 'audio', name: 'music.mp3', duration: 60 },
  ];
  return { keyframes, overlayTracks, screenTracks, effectTracks, audioTracks, assets, waveform: { duration: 60, peaks } };
}

/** A playhead time with listeners, standing in for the studio store's. */
export function playheadSource(initial = 0) {
  let time = initial;
  const listeners = new Set<() => void>();
  return {
    subscribe(listener: () => void) {
      listeners.add(listener);
      return () => void listeners.delete(listener);
    },
    getTime: () => time,
    set(next: number) {
      time = next;
      for (const listener of listeners) listener();
    },
  };
}

export function startTimelinePage(slot: HTMLElement, project: TimelinePageProject) {
  const lists = generateTimelineProject(project);
  const state = { selection: null as SelectedItem | null, zoom: 1, statuses: [] as string[], marks: [] as string[] };
  const playhead = playheadSource();
  const noop = () => {};
  const sortKeyframes = () => sortKeyframesInPlace(lists.keyframes);
  const model = createTimelineModel({
    ...lists,
    getBaseProjectDuration: () => 10,
    getCurrentTimelineTime: () => playhead.getTime(),
    getSelectedItem: () => state.selection,
  });
  let interactions!: ReturnType<typeof timelineInteractions>;
  const render = timelineRender({
    ...lists,
    getSurfaceSlot: (name) => (name === 'timeline' ? slot : null),
    sortKeyframes,
    getTimelineDuration: model.getTimelineDuration,
    getTimelineZoom: () => state.zoom,
    t: (key) => translate(key, 'en'),
    getSelectedItem: () => state.selection,
    isSelected: (type, id) => isSelected(state.selection, type, id),
    isCameraTrackSelected: () => isCameraTrackSelected(state.selection),
    isAssetSourceMissing: () => false,
    isClipAssetSourceMissing: () => false,
    getAudioWaveform: (id) => (id === 'music' ? lists.waveform : undefined),
    warmAudioWaveform: noop,
    renameTrack: (...args) => interactions.renameTrack(...args),
    toggleTrackLock: (...args) => interactions.toggleTrackLock(...args),
    toggleTrackVisibility: (...args) => interactions.toggleTrackVisibility(...args),
    pointer: lateBoundPointerHandlers(() => interactions),
    playhead,
    zoomIn: noop,
    zoomOut: noop,
    syncCameraPathPreview: noop,
    ...timelineIslandMounts(),
  });
  interactions = timelineInteractions({
    ...lists,
    getSelectedItem: () => state.selection,
    setSelectedItem: (item) => void (state.selection = item),
    getCurrentTimelineTime: () => playhead.getTime(),
    getTimelineDuration: model.getTimelineDuration,
    sortKeyframes,
    snapClipMoveStart: model.snapClipMoveStart,
    snapClipStartTrim: model.snapClipStartTrim,
    snapClipEndTrim: model.snapClipEndTrim,
    applyCameraKeyframe: noop,
    updateTimelinePlayhead: playhead.set,
    setCameraAtTime: noop,
    selectOverlayClipIdFromScenePosition: () => null,
    refreshExportSummary: noop,
    renderTimeline: () => render.renderTimeline(),
    renderInspector: noop,
    updateOverlayVisibility: noop,
    updateSceneEffects: noop,
    syncPreviewAudioAtTime: noop,
    markProjectChanged: (label) => void state.marks.push(label),
    setStatus: (text) => void state.statuses.push(text),
  });
  render.renderTimeline();
  return { lists, state, playhead, model, render, interactions };
}
