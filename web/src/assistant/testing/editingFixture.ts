// A small studio for the command tests: the live lists, the real track, track
// state, delete and history controllers over them, and recording fakes for
// the scene, narration, online audio and settings. No globe, no DOM.
import { translate } from '../../i18n';
import type { AudioClip } from '../../kit/audio/audioRuntime';
import type { ScreenClip } from '../../model/screen/screenElements';
import { splitSubtitleCues } from '../../model/screen/subtitleCues';
import type { CameraKeyframe } from '../../model/keyframes';
import { editHistory } from '../../scene/history/editHistory';
import { defaultTrackName, type EffectClip, type OverlayClip, type SelectedItem, type TimelineTrack, type TrackKind } from '../../model/timeline/timelineModel';
import { timelineDeleteController } from '../../scene/timeline/timelineDeleteController';
import { timelineTrackController } from '../../scene/timeline/timelineTrackController';
import { trackStateOperations } from '../../scene/timeline/trackStateOperations';
import type { CameraShot, ProjectAsset } from '../../model/project/projectTypes';
import type { ExportSettings } from '../../kit/store';
import type { EditingCommandContext, NarrationOutcome, NarrationRequest, OnlineAudioPage, SceneSettingKey, SceneSettings } from '../editing/editingContext';
import { editingCommands } from '../editing/editingCommands';
import { editorCommandRegistry } from '../registry/editorCommandRegistry';
import { reopenCompletedProduction } from '../registry/productionReopening';

export const overlayClip = (id: string, start: number, duration: number, more: Partial<OverlayClip> = {}): OverlayClip => ({
  id,
  assetId: 'route',
  trackId: 'overlay-1',
  name: id,
  start,
  duration,
  visible: true,
  ...more,
});

export const audioClip = (id: string, start: number, duration: number, more: Partial<AudioClip> = {}): AudioClip => ({
  id,
  assetId: 'song',
  trackId: 'audio-1',
  name: id,
  start,
  duration,
  visible: true,
  offset: 0,
  volume: 1,
  fadeIn: 0,
  fadeOut: 0,
  ...more,
});

export const keyframe = (id: string, time: number, more: Partial<CameraKeyframe> = {}): CameraKeyframe => ({
  id,
  time,
  name: id,
  lon: 0,
  lat: 0,
  height: 1000,
  heading: 0,
  pitch: -45,
  roll: 0,
  easing: 'linear',
  hold: 0,
  transition: 'smooth',
  ...more,
});

export function editingFixture({ duration = 30 } = {}) {
  const t = (key: string) => translate(key, 'zh-CN');
  const state = { playhead: 0, selection: null as SelectedItem | null, base: duration, projectPath: null as string | null };
  const lists = {
    assets: [
      { id: 'route', kind: 'geojson', name: 'harbour.geojson', sourceText: '{"type":"LineString","coordinates":[[0,0],[1,1]]}' },
      { id: 'song', kind: 'audio', name: 'song.mp3', duration: 60, sourceDataUrl: 'data:audio/mpeg;base64,AAAA' },
      { id: 'photo', kind: 'image', name: 'photo.jpg' },
    ] as ProjectAsset[],
    keyframes: [] as CameraKeyframe[],
    cameraShots: [] as CameraShot[],
    overlayTracks: [{ id: 'overlay-1', name: 'Overlay 1', visible: true, locked: false, clips: [] }] as TimelineTrack<OverlayClip>[],
    screenTracks: [{ id: 'screen-1', name: 'Screen 1', visible: true, locked: false, clips: [] }] as TimelineTrack<ScreenClip>[],
    effectTracks: [{ id: 'effect-1', name: 'Effects 1', visible: true, locked: false, clips: [] }] as TimelineTrack<EffectClip>[],
    audioTracks: [{ id: 'audio-1', name: 'Audio 1', visible: true, locked: false, clips: [] }] as TimelineTrack<AudioClip>[],
  };
  const counters: Record<TrackKind, [number, number]> = { overlay: [2, 1], screen: [2, 1], effect: [2, 1], audio: [2, 1] };
  const trackId = (kind: TrackKind) => () => {
    const n = counters[kind][0]++;
    return { id: `${kind}-${n}`, name: defaultTrackName(kind, n, t) };
  };
  const clipId = (kind: TrackKind) => () => `${kind}-clip-${counters[kind][1]++}`;
  const calls: string[] = [];
  const marks: string[] = [];
  const contentEnd = () =>
    Math.max(
      0,
      ...lists.keyframes.map((key) => key.time),
      ...[lists.overlayTracks, lists.screenTracks, lists.effectTracks, lists.audioTracks].flatMap((tracks) =>
        (tracks as TimelineTrack[]).flatMap((each) => each.clips.map((clip) => clip.start + clip.duration)),
      ),
    );
  const getDuration = () => Math.max(state.base, contentEnd());
  const scene: SceneSettings = {
    imagerySource: 'osm',
    imagerySaturation: 100,
    mapStyle: 'default',
    terrainEnabled: false,
    terrainSource: 'arcgis-world-elevation',
    terrainExaggeration: 1,
    placeLabelsEnabled: false,
    placeLabelsSource: 'arcgis-boundaries-places',
    atmosphereEnabled: true,
    vectorPlaceLabelsEnabled: false,
    vectorPlaceLabelSize: 1,
  };
  let exportSettings: ExportSettings = { resolution: '1920x1080', fps: 30, format: 'mp4-h264', frameFormat: 'jpeg', outputPath: '' };
  let production: unknown = null;

  const history = editHistory({
    ...lists,
    getSelectedItem: () => state.selection,
    setSelectedItem: (item) => void (state.selection = item),
    getProduction: () => production,
    setProduction: (value) => void (production = value),
    getProjectSettings: () => ({
      baseProjectDuration: state.base,
      activeCanvasAspectId: '16:9',
      theme: 'dark',
      language: 'zh-CN',
      placeLabelsEnabled: Boolean(scene.placeLabelsEnabled),
      placeLabelsSource: String(scene.placeLabelsSource),
      vectorPlaceLabelsEnabled: Boolean(scene.vectorPlaceLabelsEnabled),
      imagerySource: String(scene.imagerySource),
      imagerySaturation: Number(scene.imagerySaturation),
      mapStyle: String(scene.mapStyle),
      terrainEnabled: Boolean(scene.terrainEnabled),
      terrainExaggeration: Number(scene.terrainExaggeration),
      vectorPlaceLabelSize: Number(scene.vectorPlaceLabelSize),
      atmosphereEnabled: Boolean(scene.atmosphereEnabled),
      vectorPlaceLabelLevels: null,
    }),
    getExportSettings: () => exportSettings,
    restoreProjectSettings: (_settings, restored) => void (exportSettings = restored),
    clearPreviewAudioElements: () => undefined,
    clearAllOverlayEntities: () => undefined,
    refreshSequences: () => undefined,
    renderAssetLibrary: () => undefined,
    renderTimeline: () => undefined,
    renderInspector: () => undefined,
    seedScienceAnnotations: () => undefined,
    syncSceneToPlayhead: () => undefined,
    refreshExportSummary: () => undefined,
    markProjectChanged: () => undefined,
    setStatus: () => undefined,
    setHistoryAvailability: () => undefined,
  });
  const markProjectChanged = (label: string) => {
    marks.push(label);
    history.recordChange(label);
  };
  const common = {
    ...lists,
    getCurrentTimelineTime: () => state.playhead,
    setSelectedItem: (item: SelectedItem | null) => void (state.selection = item),
    renderTimeline: () => undefined,
    renderInspector: () => undefined,
    updateOverlayVisibility: () => undefined,
    updateSceneEffects: () => undefined,
    refreshExportSummary: () => undefined,
    removeOverlayEntities: (id: string) => void calls.push(`removeEntities:${id}`),
    syncPreviewAudioAtTime: () => undefined,
    markProjectChanged,
    setStatus: () => undefined,
  };
  const tracks = timelineTrackController({
    ...common,
    createOverlayClipId: clipId('overlay'),
    createScreenClipId: clipId('screen'),
    createEffectClipId: clipId('effect'),
    createAudioClipId: clipId('audio'),
    createOverlayTrackId: trackId('overlay'),
    createScreenTrackId: trackId('screen'),
    createEffectTrackId: trackId('effect'),
    createAudioTrackId: trackId('audio'),
    getTimelineDuration: getDuration,
    getSelectedItem: () => state.selection,
    createOverlayEntitiesForClip: async (clip) => void calls.push(`createEntities:${clip.id}`),
    focusOverlayClipEntities: () => undefined,
    defaultOverlayLabelStyle: () => ({ color: '#fff' }),
    overlayDefaults: { style: () => ({ stroke: '#0f0' }), animation: () => ({ preset: 'none', speed: 1, intensity: 0.65 }) },
    warmAudioWaveform: () => undefined,
    splitSubtitleCues,
    t,
  });
  const trackState = trackStateOperations(common);
  const deleting = timelineDeleteController({
    ...common,
    getSelection: () => null,
    deleteSelectedKeyframe: () => undefined,
    stopPreviewAudioClip: (id) => void calls.push(`stopAudio:${id}`),
  });
  const narration: { requests: NarrationRequest[]; answer: () => Promise<NarrationOutcome> } = {
    requests: [],
    answer: async () => ({ generated: 1, failed: 0 }),
  };
  const onlineAudio = { page: { resultCount: 24, items: Array.from({ length: 24 }, (_, i) => ({ id: `item-${i}` })) } as OnlineAudioPage };

  const ctx: EditingCommandContext = {
    ...lists,
    getCurrentTime: () => state.playhead,
    getDuration,
    setCurrentTime: (time) => void (state.playhead = Math.min(Math.max(0, time), getDuration())),
    setSelection: (item) => void (state.selection = item),
    getSelection: () => state.selection,
    addSubtitleClips: (cues) => tracks.addSubtitleClips(cues),
    addScreenTextClip: () => tracks.addScreenTextClip(),
    addScreenTableClip: () => tracks.addScreenTableClip(),
    addScreenChartClip: () => tracks.addScreenChartClip(),
    addScreenImageClip: (id) => tracks.addAssetToScreenImage(id),
    duplicateSelectedClip: () => tracks.duplicateSelectedTimelineClip(),
    splitSelectedClip: () => tracks.splitSelectedTimelineClip(),
    deleteClip: (kind, id) =>
      kind === 'overlay'
        ? deleting.deleteOverlayClip(id)
        : kind === 'screen'
          ? deleting.deleteScreenClip(id)
          : kind === 'effect'
            ? deleting.deleteEffectClip(id)
            : deleting.deleteAudioClip(id),
    createTrack: (kind) =>
      kind === 'overlay' ? tracks.createOverlayTrack(false) : kind === 'screen' ? tracks.createScreenTrack(false) : kind === 'effect' ? tracks.createSceneEffectTrack(false) : tracks.createAudioTrack(false),
    renameTrack: (kind, id, name) => trackState.renameTrack(kind, id, name),
    toggleTrackVisibility: (kind, id) => trackState.toggleTrackVisibility(kind, id),
    toggleTrackLock: (kind, id) => trackState.toggleTrackLock(kind, id),
    deleteAsset: (id) => {
      lists.assets.splice(lists.assets.findIndex((asset) => asset.id === id), 1);
      markProjectChanged(`Deleted ${id}`);
    },
    renameAsset: (id, name) => {
      const asset = lists.assets.find((candidate) => candidate.id === id);
      if (asset && name.trim() && name.trim() !== asset.name) {
        asset.name = name.trim();
        markProjectChanged(`Renamed ${id}`);
      }
    },
    smoothCameraPath: () => {
      calls.push('smoothCameraPath');
      markProjectChanged('Camera timing smoothed');
    },
    commitDirectChange: (label) => markProjectChanged(label),
    syncOverlayClip: (clip) => void calls.push(`syncOverlay:${clip.id}`),
    applySceneSetting: (key: SceneSettingKey, value) => {
      calls.push(`scene:${key}`);
      scene[key] = key === 'imagerySaturation' ? Math.min(150, Math.max(50, Number(value))) : value;
      markProjectChanged(`Scene ${key}`);
    },
    getSceneSettings: () => ({ ...scene }),
    getExportSettings: () => ({ ...exportSettings }),
    getProjectPath: () => state.projectPath,
    setExportSettings: (patch) => {
      exportSettings = { ...exportSettings, ...patch };
      if (exportSettings.format === 'png-sequence') exportSettings.frameFormat = 'png';
    },
    generateNarration: (options) => {
      narration.requests.push(options);
      return narration.answer();
    },
    searchOnlineAudio: async () => onlineAudio.page,
    importOnlineAudio: async (query) => {
      const onlineSource = { provider: 'openverse', providerId: 'a', category: 'background-music', creator: 'someone', landingUrl: 'https://example.org/a', license: 'CC0', licenseUrl: '', attribution: 'someone', retrievedAt: '2026-01-01T00:00:00Z' };
      const asset: ProjectAsset = { id: 'downloaded', kind: 'audio', name: `${query}.mp3`, sizeLabel: '1 KB', importedAt: '2026-01-01', onlineSource };
      lists.assets.push(asset);
      return asset;
    },
    getProduction: () => production,
    setProduction: (value) => void (production = value),
    syncProductionMediaState: () => void calls.push('syncProductionMediaState'),
  };

  const registry = editorCommandRegistry({
    begin: (label, _source, id) => void history.beginTransaction(label, id),
    commit: (label, id) => void history.commitTransaction(id, label),
    rollback: (label, id) => history.rollbackTransaction(id, `${label} rolled back`),
    // As in the studio: an edit after a completed production sends it back to review.
    afterExecute: reopenCompletedProduction({ getProduction: () => production, setProduction: (value) => void (production = value), now: () => new Date('2026-01-01T00:00:00.000Z') }),
  });
  registry.registerMany(editingCommands(ctx));
  history.reset();
  const run = (id: string, params: Record<string, unknown> = {}) => registry.execute({ id, params }, { source: 'user' });
  return { ctx, lists, state, calls, marks, history, registry, run, narration, onlineAudio, scene, tracks };
}
