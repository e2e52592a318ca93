// The editing context over the studio's own controllers: the commands reach
// the timeline's add, duplicate, split, delete and track operations, and a
// direct edit ends by refreshing the views and the scene at the playhead and
// recording one history step.
import type { OverlayClip } from '../../model/timeline/timelineModel';
import type { TimelineTrackController } from '../../scene/timeline/timelineTrackController';
import type { TrackStateOperations } from '../../scene/timeline/trackStateOperations';
import type { EditingCommandContext, SceneSettingKey, SceneSettings } from './editingContext';

type Lists = Pick<EditingCommandContext, 'assets' | 'audioTracks' | 'cameraShots' | 'effectTracks' | 'keyframes' | 'overlayTracks' | 'screenTracks'>;

/** The studio's direct setter of each scene setting (what its switches did before the registry). */
export type SceneSettingSetters = Record<SceneSettingKey, (value: unknown) => Promise<unknown> | unknown>;

export interface StudioEditingSources {
  lists: Lists;
  tracks: Pick<
    TimelineTrackController,
    | 'addSubtitleClips'
    | 'addScreenTextClip'
    | 'addScreenTableClip'
    | 'addScreenChartClip'
    | 'addAssetToScreenImage'
    | 'duplicateSelectedTimelineClip'
    | 'splitSelectedTimelineClip'
    | 'createOverlayTrack'
    | 'createScreenTrack'
    | 'createSceneEffectTrack'
    | 'createAudioTrack'
  >;
  trackState: Pick<TrackStateOperations, 'renameTrack' | 'toggleTrackVisibility' | 'toggleTrackLock'>;
  deleting: {
    deleteOverlayClip(id: string): void;
    deleteScreenClip(id: string): void;
    deleteEffectClip(id: string): void;
    deleteAudioClip(id: string): void;
  };
  getCurrentTime(): number;
  getDuration(): number;
  /** Moves the playhead with overlays, effects and audio following. */
  updateTimelinePlayhead(time: number): void;
  getSelection: EditingCommandContext['getSelection'];
  setSelection: EditingCommandContext['setSelection'];
  smoothCameraPath(): void;
  renderTimeline(): void;
  renderInspector(): void;
  refreshExportSummary(): void;
  /** Overlay visibility, scene effects and the audio preview at a time. */
  syncSceneAt(time: number): void;
  markProjectChanged(label: string): void;
  syncOverlayClip(clip: OverlayClip): Promise<unknown> | unknown;
  sceneSetters: SceneSettingSetters;
  getSceneSettings(): SceneSettings;
  getExportSettings: EditingCommandContext['getExportSettings'];
  getProjectPath: EditingCommandContext['getProjectPath'];
  setExportSettings: EditingCommandContext['setExportSettings'];
  deleteAsset: EditingCommandContext['deleteAsset'];
  renameAsset: EditingCommandContext['renameAsset'];
  generateNarration: EditingCommandContext['generateNarration'];
  searchOnlineAudio: EditingCommandContext['searchOnlineAudio'];
  importOnlineAudio: EditingCommandContext['importOnlineAudio'];
  getProduction: EditingCommandContext['getProduction'];
  setProduction: EditingCommandContext['setProduction'];
  syncProductionMediaState: EditingCommandContext['syncProductionMediaState'];
}

export function studioEditingContext(sources: StudioEditingSources): EditingCommandContext {
  const { tracks, trackState, deleting } = sources;
  return {
    ...sources.lists,
    getCurrentTime: sources.getCurrentTime,
    getDuration: sources.getDuration,
    setCurrentTime: (time) => sources.updateTimelinePlayhead(Math.min(Math.max(0, time), sources.getDuration())),
    getSelection: sources.getSelection,
    setSelection: sources.setSelection,
    addSubtitleClips: (cues) => tracks.addSubtitleClips(cues),
    addScreenTextClip: () => tracks.addScreenTextClip(),
    addScreenTableClip: () => tracks.addScreenTableClip(),
    addScreenChartClip: () => tracks.addScreenChartClip(),
    addScreenImageClip: (assetId) => tracks.addAssetToScreenImage(assetId),
    duplicateSelectedClip: () => tracks.duplicateSelectedTimelineClip(),
    splitSelectedClip: () => tracks.splitSelectedTimelineClip(),
    deleteClip: (kind, id) => {
      if (kind === 'overlay') deleting.deleteOverlayClip(id);
      else if (kind === 'screen') deleting.deleteScreenClip(id);
      else if (kind === 'effect') deleting.deleteEffectClip(id);
      else deleting.deleteAudioClip(id);
    },
    createTrack: (kind) =>
      kind === 'overlay'
        ? tracks.createOverlayTrack(false)
        : kind === 'screen'
          ? tracks.createScreenTrack(false)
          : kind === 'effect'
            ? tracks.createSceneEffectTrack(false)
            : tracks.createAudioTrack(false),
    renameTrack: (kind, id, name) => trackState.renameTrack(kind, id, name),
    toggleTrackVisibility: (kind, id) => trackState.toggleTrackVisibility(kind, id),
    toggleTrackLock: (kind, id) => trackState.toggleTrackLock(kind, id),
    deleteAsset: sources.deleteAsset,
    renameAsset: sources.renameAsset,
    smoothCameraPath: sources.smoothCameraPath,
    commitDirectChange: (label) => {
      sources.renderTimeline();
      sources.renderInspector();
      sources.refreshExportSummary();
      sources.syncSceneAt(sources.getCurrentTime());
      sources.markProjectChanged(label);
    },
    syncOverlayClip: sources.syncOverlayClip,
    applySceneSetting: (key, value) => sources.sceneSetters[key](value),
    getSceneSettings: sources.getSceneSettings,
    getExportSettings: sources.getExportSettings,
    getProjectPath: sources.getProjectPath,
    setExportSettings: sources.setExportSettings,
    generateNarration: sources.generateNarration,
    searchOnlineAudio: sources.searchOnlineAudio,
    importOnlineAudio: sources.importOnlineAudio,
    getProduction: sources.getProduction,
    setProduction: sources.setProduction,
    syncProductionMediaState: sources.syncProductionMediaState,
  };
}
