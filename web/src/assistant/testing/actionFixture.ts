// The editing fixture with an action executor over it: the real track
// controller and camera placement, a flat look-at solver, and recording fakes
// for asset storage, the boundary download and the globe entities.
import { isRouteClip } from '../../scene/camera/routeFollow';
import type { ProjectAsset } from '../../model/project/projectTypes';
import { resolveAiAssetId } from '../assetResolution';
import { cameraTools } from '../camera/cameraTools';
import { actionExecutor, type ActionExecutorContext } from '../actions/actionExecutor';
import { actionToolAdapter, type ActionToolAdapterOptions } from '../actions/actionToolAdapter';
import type { CloudGeoJsonRequest } from '../actions/aiGeoJsonAssets';
import type { AiAgentSession } from '../registry/editorCommand';
import { editingFixture } from './editingFixture';

export const newSession = (workflowRequired?: boolean): AiAgentSession => ({
  generatedAssets: [],
  cameraFallbackIndex: 0,
  ...(workflowRequired !== undefined ? { workflowRequired } : {}),
});

export function actionFixture(options: { duration?: number; adapter?: ActionToolAdapterOptions } = {}) {
  const fixture = editingFixture({ duration: options.duration ?? 30 });
  const { lists, state, tracks, calls } = fixture;
  const stored: CloudGeoJsonRequest[] = [];
  const downloads: string[] = [];
  let assetNumber = 0;
  const camera = cameraTools({
    assets: lists.assets,
    keyframes: lists.keyframes,
    overlayTracks: lists.overlayTracks,
    getCurrentTimelineTime: () => state.playhead,
    getSelectedOverlayAssetId: () => undefined,
    getTimelineDuration: fixture.ctx.getDuration,
    getCurrentCameraSnapshot: () => ({ lon: 10, lat: 20, height: 1_000_000, heading: 0, pitch: -90, roll: 0 }),
    resolveAiAssetId: (assetId, assetName, kind) => resolveAiAssetId(lists.assets, assetId, assetName, kind),
    resolveKeyframeTime: (time) => time,
    solveLookAtCameraFrame: (lon, lat, distance, bearing, pitch) => ({ lon, lat, height: distance, heading: bearing, pitch }),
  });
  const ctx: ActionExecutorContext = {
    assets: lists.assets,
    keyframes: lists.keyframes,
    currentTimelineTime: () => state.playhead,
    getTimelineDuration: fixture.ctx.getDuration,
    setBaseProjectDuration: (seconds) => void (state.base = seconds),
    setCurrentTimelineTime: (seconds) => void (state.playhead = seconds),
    updateTimelinePlayhead: (seconds) => void (state.playhead = seconds),
    syncProjectControls: () => void calls.push('syncProjectControls'),
    refreshDurationReadouts: () => void calls.push('refreshDurationReadouts'),
    clearSelectedItem: () => void (state.selection = null),
    setSelectedItem: (item) => void (state.selection = item),
    getSelectedOverlayClip: () => {
      const selected = state.selection;
      return selected?.type === 'overlay-clip' ? ctx.findOverlayClip(selected.id) : null;
    },
    sortKeyframes: () => void lists.keyframes.sort((a, b) => a.time - b.time),
    createAiCameraKeyframe: camera.createAiCameraKeyframe,
    createLookAtTargetKeyframe: camera.createLookAtTargetKeyframe,
    createAiCameraMove: camera.createAiCameraMove,
    createAiProjectContext: () => ({ assets: lists.assets.map((asset) => asset.id) }),
    addAssetToOverlayWithOptions: (assetId, given) => tracks.addAssetToOverlayWithOptions(assetId, given),
    addAssetToAudioWithOptions: (assetId, given) => tracks.addAssetToAudioWithOptions(assetId, given),
    addSceneEffectClipWithOptions: (given) => tracks.addSceneEffectClipWithOptions(given),
    findOverlayClip: (id) => ctx.overlayClips().find((clip) => clip.id === id),
    overlayClips: () => lists.overlayTracks.flatMap((track) => track.clips),
    refreshOverlayClipEntities: (clip) => void calls.push(`refreshEntities:${clip.id}`),
    syncOverlayClipStyle: (clip) => void calls.push(`syncOverlay:${clip.id}`),
    isRouteClip: (clip) => isRouteClip(lists.assets, clip),
    // As the real camera does: the clip takes the route-trace animation.
    generateFollowPathCamera: (clip) => {
      calls.push(`followPath:${clip.id}`);
      clip.animation = { preset: 'route-trace', speed: 1, intensity: 0.72 };
    },
    normalizeActionFallbackShouldClearCamera: () => lists.keyframes.length === 0,
    sanitizeAssetFileName: (name) => name.replace(/[\\/:*?"<>|]/g, '_'),
    addCloudGeoJsonAsset: async (request) => {
      stored.push(request);
      assetNumber += 1;
      const asset: ProjectAsset = { id: `ai-${assetNumber}`, kind: 'geojson', name: request.fileName, sizeLabel: '1 KB', importedAt: request.importedAt, sourceText: request.sourceText };
      lists.assets.unshift(asset);
      return asset;
    },
    fetchDataVGeoJson: async (adcode) => {
      downloads.push(adcode);
      return { type: 'FeatureCollection', features: [{ type: 'Feature', properties: { name: '杭州市' }, geometry: { type: 'Point', coordinates: [120.2, 30.3] } }] };
    },
  };
  const executor = actionExecutor(ctx);
  fixture.registry.registerMany(actionToolAdapter(executor, options.adapter));
  return { ...fixture, actionContext: ctx, executor, stored, downloads };
}
