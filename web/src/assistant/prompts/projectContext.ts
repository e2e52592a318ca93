// The description of the project that the model sees in every assistant
// request (and that the list_assets tool and the process log carry). It is
// built afresh from the live project at each call and copies listed fields
// only: no asset texts, file paths or data, and nothing from the settings
// beyond the globe's own choices. A last pass blanks secret-named members and
// local paths outside the project folder that free-form records (production
// shots, styles) might carry.
import type { AudioClip } from '../../kit/audio/audioRuntime';
import type { ProjectAsset } from '../../model/projectAsset';
import type { ScreenClip } from '../../model/screen/screenElements';
import type { CameraKeyframe, CameraPose } from '../../model/keyframes';
import { OVERLAY_ANIMATION_PRESETS, OVERLAY_MARKERS } from '../../model/timeline/overlayCatalogue';
import type { EffectClip, OverlayClip, TimelineTrack } from '../../model/timeline/timelineModel';
import { insideFolder, LOCAL_PATH, projectFolderOf } from '../modelPaths';
import { copyWithoutSecrets } from '../processLog/redaction';
import { readProductionState, type ProductionState } from '../production/productionState';
import type { CapabilityEntry } from '../registry/editorCommandRegistry';

export interface AiProjectSettings {
  aspectRatio: string;
  imagerySource: string;
  /** The saturation factor (1 is unchanged). */
  imagerySaturation: number;
  mapStyle: string;
  terrainEnabled: boolean;
  terrainExaggeration: number;
  placeLabelsEnabled: boolean;
  placeLabelsSource: string;
  atmosphereEnabled: boolean;
  vectorPlaceLabelsEnabled: boolean;
  vectorPlaceLabelSize: number;
}

/** The globe choices the context reports; the canvas aspect is added from its own getter. */
export type AiSceneSettings = Omit<AiProjectSettings, 'aspectRatio'>;

export interface AiCloudSource {
  id: string;
  name: string;
  action: string;
  note: string;
}

export interface AiGenerationCapabilities {
  createGeoJsonAsset: string;
  createCameraMove: string;
  addAudioClip: string;
  onlineAudio: string;
  preferredWorkflow: string[];
}

export interface AiContextKeyframe extends CameraPose {
  id: string;
  name: string;
  time: number;
  hold: number;
  transition: string;
  easing: string;
}

export interface AiContextAsset {
  id: string;
  name: string;
  kind: string;
  fields: string[];
  duration: number | null;
}

export interface AiContextTrack<C> {
  id: string;
  name: string;
  visible: boolean;
  locked: boolean;
  clips: C[];
}

export interface AiContextOverlayClip {
  id: string;
  name: string;
  assetId: string;
  start: number;
  duration: number;
  style: unknown;
  animation: unknown;
}

export interface AiContextScreenClip {
  id: string;
  name: string;
  type: string;
  role: string | null;
  start: number;
  duration: number;
  visible: boolean;
  text: string | null;
  narrationText: string | null;
  narrationAssetId: string | null;
  transform: unknown;
}

export interface AiContextAudioClip {
  id: string;
  name: string;
  assetId: string;
  start: number;
  duration: number;
  volume: number;
}

export interface AiContextEffectTrack {
  id: string;
  name: string;
  /** The number of clips on the track. */
  clips: number;
}

export interface AiProjectContext {
  projectName: string;
  projectPath: string | null;
  duration: number;
  baseDuration: number;
  aspect: string;
  timelineTime: number;
  currentCamera: CameraPose;
  commandCapabilities: Record<string, CapabilityEntry[]>;
  production: ProductionState | null;
  projectSettings: AiProjectSettings;
  supportedMarkers: string[];
  supportedAnimations: string[];
  cloudSources: AiCloudSource[];
  generationCapabilities: AiGenerationCapabilities;
  keyframes: AiContextKeyframe[];
  assets: AiContextAsset[];
  overlayTracks: AiContextTrack<AiContextOverlayClip>[];
  effectTracks: AiContextEffectTrack[];
  screenTracks: AiContextTrack<AiContextScreenClip>[];
  audioTracks: AiContextTrack<AiContextAudioClip>[];
}

/** The live project lists the context reads (the studio's own arrays). */
export interface AiProjectLists {
  readonly keyframes: readonly CameraKeyframe[];
  readonly assets: readonly ProjectAsset[];
  readonly overlayTracks: readonly TimelineTrack<OverlayClip>[];
  readonly screenTracks: readonly TimelineTrack<ScreenClip>[];
  readonly effectTracks: readonly TimelineTrack<EffectClip>[];
  readonly audioTracks: readonly TimelineTrack<AudioClip>[];
}

/** Where the context reads the project; every getter is called anew for each context. */
export interface AiProjectContextDeps {
  lists: AiProjectLists;
  getProjectName(): string;
  /** The project file's path, or null while the project has never been saved. */
  getProjectPath(): string | null;
  getTimelineTime(): number;
  getBaseDuration(): number;
  getTimelineDuration(): number;
  getCanvasAspect(): string;
  getCurrentCamera(): CameraPose;
  getProduction(): unknown;
  describeCapabilities(): Record<string, CapabilityEntry[]>;
  getSceneSettings(): AiSceneSettings;
}

export const AI_CLOUD_SOURCES: readonly AiCloudSource[] = [
  {
    id: 'aliyun-datav',
    name: 'Aliyun DataV administrative boundaries',
    action: 'import_datav_boundary',
    note: 'Use only when you know a valid Chinese administrative adcode. Otherwise create_geojson_asset instead.',
  },
];

export const AI_GENERATION_CAPABILITIES: AiGenerationCapabilities = {
  createGeoJsonAsset: 'Can create point, line, or polygon GeoJSON assets with properties.name, then add them to Overlay tracks.',
  createCameraMove:
    'Preferred camera API for AI. Creates stable centered shot segments from shot language: establish, push_in, pull_out, orbit, fly_over, reveal.',
  addAudioClip: 'Can add existing audio assets to Audio tracks with add_audio_clip. Audio assets must not be added to Overlay tracks.',
  onlineAudio:
    'Can search and import openly licensed background music or sound effects with online_audio_search and online_audio_import. Keep these categories distinct.',
  preferredWorkflow: [
    'Inspect existing assets first.',
    'If a matching asset exists, add it to an Overlay track.',
    'If no asset exists but a Chinese administrative region is needed, use import_datav_boundary with adcode.',
    'If no external asset is necessary, create_geojson_asset for explanatory points/lines/areas.',
    'Then use create_camera_move for camera shots, plus optional audio clips and optional scene effects.',
    'Avoid direct add_camera_keyframe unless the user asks for exact camera parameters.',
  ],
};

/** The text that stands in for a local path outside the project folder. */
export const HIDDEN_LOCAL_PATH = '[local path]';

const trackHead = (track: Pick<TimelineTrack, 'id' | 'name' | 'visible' | 'locked'>) => ({
  id: track.id,
  name: track.name,
  visible: track.visible,
  locked: track.locked,
});

function contextKeyframe(keyframe: CameraKeyframe): AiContextKeyframe {
  return {
    id: keyframe.id,
    name: keyframe.name,
    time: keyframe.time,
    lon: keyframe.lon,
    lat: keyframe.lat,
    height: keyframe.height,
    heading: keyframe.heading,
    pitch: keyframe.pitch,
    roll: keyframe.roll,
    hold: keyframe.hold ?? 0,
    transition: keyframe.transition ?? 'smooth',
    easing: keyframe.easing,
  };
}

function contextAsset(asset: ProjectAsset): AiContextAsset {
  return {
    id: asset.id,
    name: asset.name,
    kind: asset.kind,
    fields: Array.isArray(asset.fields) ? [...asset.fields] : [],
    duration: asset.duration ?? null,
  };
}

function contextScreenClip(clip: ScreenClip): AiContextScreenClip {
  return {
    id: clip.id,
    name: clip.name,
    type: clip.type,
    role: clip.role ?? null,
    start: clip.start,
    duration: clip.duration,
    visible: clip.visible,
    text: clip.textStyle?.text ?? null,
    narrationText: clip.narrationText ?? null,
    narrationAssetId: clip.narrationAssetId ?? null,
    transform: clip.transform,
  };
}

/** Builds the context from the project as it is now. */
export function buildAiProjectContext(deps: AiProjectContextDeps): AiProjectContext {
  const { lists } = deps;
  const aspect = deps.getCanvasAspect();
  const projectPath = deps.getProjectPath() || null;
  const context: AiProjectContext = {
    projectName: deps.getProjectName(),
    projectPath,
    duration: deps.getTimelineDuration(),
    baseDuration: deps.getBaseDuration(),
    aspect,
    timelineTime: deps.getTimelineTime(),
    currentCamera: { ...deps.getCurrentCamera() },
    commandCapabilities: deps.describeCapabilities(),
    production: readProductionState(deps.getProduction()) ?? null,
    projectSettings: { aspectRatio: aspect, ...deps.getSceneSettings() },
    supportedMarkers: [...OVERLAY_MARKERS],
    supportedAnimations: OVERLAY_ANIMATION_PRESETS.map((preset) => preset.id),
    cloudSources: AI_CLOUD_SOURCES.map((source) => ({ ...source })),
    generationCapabilities: { ...AI_GENERATION_CAPABILITIES, preferredWorkflow: [...AI_GENERATION_CAPABILITIES.preferredWorkflow] },
    keyframes: lists.keyframes.map(contextKeyframe),
    assets: lists.assets.map(contextAsset),
    overlayTracks: lists.overlayTracks.map((track) => ({
      ...trackHead(track),
      clips: track.clips.map((clip) => ({
        id: clip.id,
        name: clip.name,
        assetId: clip.assetId,
        start: clip.start,
        duration: clip.duration,
        style: clip.style ?? null,
        animation: clip.animation ?? null,
      })),
    })),
    effectTracks: lists.effectTracks.map((track) => ({ id: track.id, name: track.name, clips: track.clips.length })),
    screenTracks: lists.screenTracks.map((track) => ({ ...trackHead(track), clips: track.clips.map(contextScreenClip) })),
    audioTracks: lists.audioTracks.map((track) => ({
      ...trackHead(track),
      clips: track.clips.map((clip) => ({
        id: clip.id,
        name: clip.name,
        assetId: clip.assetId,
        start: clip.start,
        duration: clip.duration,
        volume: clip.volume,
      })),
    })),
  };
  // The project's own path is the one local path the model may see.
  const safe = copyWithoutSecrets({ ...context, projectPath: null }, hideOutsidePaths(projectFolderOf(projectPath)));
  return { ...(safe as AiProjectContext), projectPath };
}

/** The context builder the agent loop and the action tools call. */
export function aiProjectContext(deps: AiProjectContextDeps) {
  return {
    /** A new context of the project as it is at this call. */
    createAiProjectContext: (): AiProjectContext => buildAiProjectContext(deps),
  };
}

export type AiProjectContextBuilder = ReturnType<typeof aiProjectContext>;

/** Texts that are local paths outside the project folder become "[local path]". */
function hideOutsidePaths(projectFolder: string | null) {
  return (text: string): string => (LOCAL_PATH.test(text) && !insideFolder(text, projectFolder) ? HIDDEN_LOCAL_PATH : text);
}
