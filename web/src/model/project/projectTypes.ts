// Records that travel inside a project document. Their fields belong to the
// subsystems that edit them; the project code only needs their ids and the few
// fields named here, and keeps every other field as it is.

import type { CameraKeyframe } from "../keyframes";
import type { ProjectAsset } from "../projectAsset";

export type { CameraKeyframe } from "../keyframes";
export type { ProjectAsset } from "../projectAsset";

/** What the project code reads of a clip; the timeline's clip records carry more. */
export interface TimelineClip {
  id: string;
}

/** What the project code reads of a track; the timeline's track records fit it. */
export interface TimelineTrack<Clip extends TimelineClip = TimelineClip> {
  id: string;
  name: string;
  visible: boolean;
  locked: boolean;
  clips: Clip[];
}

export interface CameraShotIntent {
  type: string;
  framing: string;
  heightMeters?: number;
  direction?: number;
  pitchStyle?: string;
  safeArea?: string;
  transition?: string;
  hold?: number;
}

export interface CameraShot {
  id: string;
  name: string;
  start: number;
  duration: number;
  targetAssetIds: string[];
  intent: CameraShotIntent;
  keyframeIds: string[];
  [field: string]: unknown;
}

export type ProductionState = unknown;

export interface ProjectSettings {
  baseProjectDuration: number;
  activeCanvasAspectId: string;
  theme: string;
  language: string;
  placeLabelsEnabled: boolean;
  placeLabelsSource: string;
  vectorPlaceLabelsEnabled: boolean;
  imagerySource: string;
  imagerySaturation: number;
  mapStyle: string;
  terrainEnabled: boolean;
  terrainExaggeration: number;
  vectorPlaceLabelSize: number;
  atmosphereEnabled: boolean;
}

export interface ProjectDocument extends EditingLists {
  format: "skyloom.project";
  version: 2;
  name: string;
  savedAt: string;
  thumbnailDataUrl?: string;
  settings: ProjectSettings;
  production?: ProductionState;
}

/** The back end's answer to opening or saving a project. */
export interface ProjectFile {
  path: string;
  fileName: string;
  name: string;
  /**
   * What the user must be told about the project before working on it, in the
   * back end's words (not translated); absent or null when there is nothing to tell.
   */
  notice?: string | null;
  /** A stored document: any JSON object, possibly written by an older version. */
  document: Record<string, unknown>;
}

/** The back end's entry for one project file found in the default folder. */
export interface ProjectListEntry {
  path: string;
  fileName: string;
  modified: number;
  thumbnailDataUrl?: string;
}

/** The editing lists the composition root shares with every controller. */
export interface EditingLists {
  assets: ProjectAsset[];
  keyframes: CameraKeyframe[];
  cameraShots: CameraShot[];
  overlayTracks: TimelineTrack[];
  screenTracks: TimelineTrack[];
  effectTracks: TimelineTrack[];
  audioTracks: TimelineTrack[];
}

export interface IdCounters {
  assetSequence: number;
  overlayTrackSequence: number;
  overlayClipSequence: number;
  screenTrackSequence: number;
  screenClipSequence: number;
  effectTrackSequence: number;
  effectClipSequence: number;
  audioTrackSequence: number;
  audioClipSequence: number;
}

/** Local-storage-like key/value store; the browser's localStorage fits. */
export interface KeyValueStorage {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
}
