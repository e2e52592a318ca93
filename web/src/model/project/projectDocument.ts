// The project document: building it from the editing state, and reading a
// stored document back into normalised values before anything is applied.

import {
  DEFAULT_CANVAS_ASPECT_ID,
  DURATION_RANGE,
  normalizeImagerySaturation,
  normalizeImagerySource,
  normalizeLanguage,
  normalizeMapStyle,
  normalizePlaceLabelsSource,
  normalizeTerrainExaggeration,
  normalizeTheme,
  normalizeVectorPlaceLabelSize,
} from "./projectSettingsValues";
import { normalizeCameraKeyframe } from "../keyframes";
import type {
  CameraKeyframe,
  CameraShot,
  EditingLists,
  IdCounters,
  ProductionState,
  ProjectDocument,
  ProjectFile,
  ProjectSettings,
  TimelineClip,
  TimelineTrack,
} from "./projectTypes";
import { isDataUrl } from "../../bridge";
import { isRecord } from "../../json/records";
import { readProjectAsset } from "../projectAsset";
import { readScreenClip } from "../screen/screenElements";

export const PROJECT_FORMAT_ID = "skyloom.project";
export const PROJECT_FORMAT_VERSION = 2;
export const UNTITLED_PROJECT_NAME = "Untitled Earth Project";

/** Flat record of the editing state that a document is built from. */
export interface ProjectSnapshot extends EditingLists {
  name: string;
  baseProjectDuration: number;
  activeCanvasAspectId: string;
  activeTheme: string;
  activeLanguage: string;
  placeLabelsEnabled: boolean;
  placeLabelsSource: string;
  vectorPlaceLabelsEnabled: boolean;
  atmosphereEnabled: boolean;
  thumbnailDataUrl?: string;
  activeImagerySource: string;
  imagerySaturation: number;
  mapStyle: string;
  terrainEnabled: boolean;
  terrainExaggeration: number;
  vectorPlaceLabelSize: number;
  production?: ProductionState;
}

/** How many stored records could not be used and were left out. */
export interface SkippedRecords {
  assets: number;
  screenClips: number;
  /** Embedded asset addresses that pointed outside the program (web addresses) and were left out. */
  outsideAddresses: number;
}

/** Everything a stored document yields once read and normalised. */
export interface ReadProject extends EditingLists {
  name: string;
  skipped: SkippedRecords;
  thumbnailDataUrl?: string;
  settings: ProjectSettings;
  production?: ProductionState;
}

export function buildProjectDocument(snapshot: ProjectSnapshot, now: Date = new Date()): ProjectDocument {
  // Deep copies, so edits made while a save is in flight never reach the document being sent.
  // An undefined thumbnail or production leaves its key out.
  return {
    format: PROJECT_FORMAT_ID,
    version: PROJECT_FORMAT_VERSION,
    name: snapshot.name,
    savedAt: now.toISOString(),
    ...(snapshot.thumbnailDataUrl !== undefined ? { thumbnailDataUrl: snapshot.thumbnailDataUrl } : {}),
    settings: {
      baseProjectDuration: snapshot.baseProjectDuration,
      activeCanvasAspectId: snapshot.activeCanvasAspectId,
      theme: snapshot.activeTheme,
      language: snapshot.activeLanguage,
      placeLabelsEnabled: snapshot.placeLabelsEnabled,
      placeLabelsSource: snapshot.placeLabelsSource,
      vectorPlaceLabelsEnabled: snapshot.vectorPlaceLabelsEnabled,
      imagerySource: snapshot.activeImagerySource,
      imagerySaturation: snapshot.imagerySaturation,
      mapStyle: snapshot.mapStyle,
      terrainEnabled: snapshot.terrainEnabled,
      terrainExaggeration: snapshot.terrainExaggeration,
      vectorPlaceLabelSize: snapshot.vectorPlaceLabelSize,
      atmosphereEnabled: snapshot.atmosphereEnabled,
    },
    assets: structuredClone(snapshot.assets),
    keyframes: structuredClone(snapshot.keyframes),
    cameraShots: structuredClone(snapshot.cameraShots),
    overlayTracks: structuredClone(snapshot.overlayTracks),
    screenTracks: structuredClone(snapshot.screenTracks),
    effectTracks: structuredClone(snapshot.effectTracks),
    audioTracks: structuredClone(snapshot.audioTracks),
    ...(snapshot.production !== undefined ? { production: structuredClone(snapshot.production) } : {}),
  };
}

function escapeForPattern(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
}

/** One more than the largest number among ids of the form prefix-digits, at least 1. */
export function getNextSequence(ids: Iterable<unknown>, prefix: string): number {
  const pattern = new RegExp(`^${escapeForPattern(prefix)}-(\\d+)$`);
  let largest = 0;
  for (const id of ids) {
    const match = typeof id === "string" ? pattern.exec(id) : null;
    if (match) largest = Math.max(largest, Number(match[1]));
  }
  return largest + 1;
}

const ids = (records: readonly { id?: unknown }[]) => records.map((record) => record.id);
const clipIds = (tracks: readonly TimelineTrack[]) =>
  tracks.flatMap((track) => (Array.isArray(track.clips) ? ids(track.clips) : []));

/** Every id counter rebuilt from the ids in use. */
export function computeIdCounters(lists: EditingLists): IdCounters {
  return {
    assetSequence: getNextSequence(ids(lists.assets), "asset"),
    overlayTrackSequence: getNextSequence(ids(lists.overlayTracks), "overlay"),
    overlayClipSequence: getNextSequence(clipIds(lists.overlayTracks), "clip"),
    screenTrackSequence: getNextSequence(ids(lists.screenTracks), "screen"),
    screenClipSequence: getNextSequence(clipIds(lists.screenTracks), "screen-clip"),
    effectTrackSequence: getNextSequence(ids(lists.effectTracks), "effect"),
    effectClipSequence: getNextSequence(clipIds(lists.effectTracks), "effect-clip"),
    audioTrackSequence: getNextSequence(ids(lists.audioTracks), "audio"),
    audioClipSequence: getNextSequence(clipIds(lists.audioTracks), "audio-clip"),
  };
}

/** Counters of a new project, which starts with one overlay and one audio track. */
export const NEW_PROJECT_COUNTERS: Readonly<IdCounters> = Object.freeze({
  assetSequence: 1,
  overlayTrackSequence: 2,
  overlayClipSequence: 1,
  screenTrackSequence: 1,
  screenClipSequence: 1,
  effectTrackSequence: 1,
  effectClipSequence: 1,
  audioTrackSequence: 2,
  audioClipSequence: 1,
});

/** A fresh track holds no clips, so it fits any clip type. */
export function defaultOverlayTrack<C extends TimelineClip = TimelineClip>(): TimelineTrack<C> {
  return { id: "overlay-1", name: "Overlay 1", visible: true, locked: false, clips: [] };
}

export function defaultAudioTrack<C extends TimelineClip = TimelineClip>(): TimelineTrack<C> {
  return { id: "audio-1", name: "Audio 1", visible: true, locked: false, clips: [] };
}

/** The one shot that stands for the whole camera path of a document written before shots existed. */
export function createLegacyCameraShots(keyframes: readonly Pick<CameraKeyframe, "id" | "time">[]): CameraShot[] {
  if (keyframes.length === 0) return [];
  const times = keyframes.map((keyframe) => Number(keyframe.time));
  const start = Math.min(...times);
  return [
    {
      id: "camera-shot-legacy",
      name: "Manual camera path",
      start,
      duration: Math.max(0.1, Math.max(...times) - start),
      targetAssetIds: [],
      intent: { type: "drift", framing: "context", safeArea: "none", transition: "smooth" },
      keyframeIds: keyframes.map((keyframe) => keyframe.id),
    },
  ];
}

/** "Earth Project " and the month and day as the locale writes them, the first "/" made "-". */
export function defaultProjectName(date: Date = new Date()): string {
  const monthDay = date.toLocaleDateString(undefined, { month: "2-digit", day: "2-digit" });
  return `Earth Project ${monthDay.replace("/", "-")}`;
}

/**
 * A list key of a stored document: absent or null gives nothing; a value that is
 * not a list makes the document unreadable; entries that are not records carry
 * no data and are dropped.
 */
function readList<T>(document: Record<string, unknown>, key: string): T[] | undefined {
  return storedList(document, key)?.filter(isRecord) as T[] | undefined;
}

/** A list key's entries as stored, before any check of what they hold. */
function storedList(document: Record<string, unknown>, key: string): readonly unknown[] | undefined {
  const value = document[key];
  if (value === undefined || value === null) return undefined;
  if (!Array.isArray(value)) throw new Error(`Project document field "${key}" is not a list`);
  return value;
}

/** Tracks as stored; clips that are no records carry no data and are dropped, like list entries. */
function readTracks(document: Record<string, unknown>, key: string): TimelineTrack[] | undefined {
  return readList<TimelineTrack>(document, key)?.map((track) => {
    const clips: unknown = track.clips;
    if (!Array.isArray(clips)) return { ...track, clips: [] };
    return clips.every(isRecord) ? track : { ...track, clips: clips.filter(isRecord) as unknown as TimelineTrack["clips"] };
  });
}

/** Records read one by one; those the reader gives up on are counted, not kept. */
function readEach<T>(values: readonly unknown[], read: (value: unknown) => T | null): { kept: T[]; skipped: number } {
  const kept: T[] = [];
  for (const value of values) {
    const record = read(value);
    if (record) kept.push(record);
  }
  return { kept, skipped: values.length - kept.length };
}

/** Screen tracks with every clip checked, so a damaged element never reaches the screen layer. */
function readScreenTracks(document: Record<string, unknown>): { tracks: TimelineTrack[]; skipped: number } {
  let skipped = 0;
  const tracks = (readTracks(document, "screenTracks") ?? []).map((track) => {
    const clips = readEach(track.clips, (clip) => readScreenClip(clip, typeof track.id === "string" ? track.id : ""));
    skipped += clips.skipped;
    return { ...track, clips: clips.kept };
  });
  return { tracks, skipped };
}

/**
 * A stored thumbnail: only a data URL, which the hub and the save show and
 * store as they are; any other address would make the page fetch it.
 */
export function readThumbnailDataUrl(value: unknown): string | undefined {
  return typeof value === "string" && isDataUrl(value) ? value : undefined;
}

/** "", or what the status adds after opening a document with records left out. */
export function skippedRecordsNote(skipped: SkippedRecords): string {
  const parts = [
    [skipped.assets, "asset", "assets"],
    [skipped.screenClips, "screen element", "screen elements"],
    [skipped.outsideAddresses, "outside file address", "outside file addresses"],
  ] as const;
  const named = parts.filter(([count]) => count > 0).map(([count, one, many]) => `${count} ${count === 1 ? one : many}`);
  if (named.length === 0) return "";
  const list = named.length === 1 ? named[0] : `${named.slice(0, -1).join(", ")} and ${named[named.length - 1]}`;
  return ` (skipped ${list} that could not be used)`;
}

function readBaseDuration(value: unknown): number {
  if (value === undefined || value === null) return DURATION_RANGE.fallback;
  const seconds = Number(value);
  // Stored durations are not clamped, but a value that is no number at all would break the timeline.
  return Number.isFinite(seconds) ? seconds : DURATION_RANGE.fallback;
}

export function readProjectSettings(stored: unknown): ProjectSettings {
  const settings = isRecord(stored) ? stored : {};
  return {
    baseProjectDuration: readBaseDuration(settings.baseProjectDuration),
    activeCanvasAspectId:
      typeof settings.activeCanvasAspectId === "string" ? settings.activeCanvasAspectId : DEFAULT_CANVAS_ASPECT_ID,
    theme: normalizeTheme(settings.theme),
    language: normalizeLanguage(settings.language),
    placeLabelsEnabled: Boolean(settings.placeLabelsEnabled),
    placeLabelsSource: normalizePlaceLabelsSource(settings.placeLabelsSource),
    vectorPlaceLabelsEnabled: Boolean(settings.vectorPlaceLabelsEnabled),
    imagerySource: normalizeImagerySource(settings.imagerySource),
    imagerySaturation: normalizeImagerySaturation(settings.imagerySaturation),
    mapStyle: normalizeMapStyle(settings.mapStyle),
    terrainEnabled: settings.terrainEnabled !== false,
    terrainExaggeration: normalizeTerrainExaggeration(settings.terrainExaggeration),
    vectorPlaceLabelSize: normalizeVectorPlaceLabelSize(settings.vectorPlaceLabelSize),
    atmosphereEnabled: settings.atmosphereEnabled !== false,
  };
}

/**
 * Reads a stored document completely, before any of it is applied, so that a
 * document the reader cannot use fails without touching the open project.
 */
export function readProjectDocument(file: ProjectFile): ReadProject {
  const document = isRecord(file.document) ? file.document : {};
  const storedName = typeof document.name === "string" ? document.name : "";
  const storedKeyframes = readList<CameraKeyframe>(document, "keyframes") ?? [];
  const storedShots = readList<CameraShot>(document, "cameraShots");
  const overlayTracks = readTracks(document, "overlayTracks");
  const audioTracks = readTracks(document, "audioTracks");
  const production = document.production;
  let outsideAddresses = 0;
  const assets = readEach(storedList(document, "assets") ?? [], (value) => readProjectAsset(value, () => (outsideAddresses += 1)));
  const screen = readScreenTracks(document);
  const thumbnailDataUrl = readThumbnailDataUrl(document.thumbnailDataUrl);
  if (!thumbnailDataUrl && typeof document.thumbnailDataUrl === "string" && document.thumbnailDataUrl !== "") outsideAddresses += 1;
  return {
    name: storedName || file.name || UNTITLED_PROJECT_NAME,
    thumbnailDataUrl,
    settings: readProjectSettings(document.settings),
    production: production ? structuredClone(production) : undefined,
    assets: assets.kept,
    keyframes: storedKeyframes.map((keyframe) => normalizeCameraKeyframe(keyframe)),
    cameraShots: storedShots ?? createLegacyCameraShots(storedKeyframes),
    overlayTracks: overlayTracks?.length ? overlayTracks : [defaultOverlayTrack()],
    screenTracks: screen.tracks,
    effectTracks: readTracks(document, "effectTracks") ?? [],
    audioTracks: audioTracks?.length ? audioTracks : [defaultAudioTrack()],
    skipped: { assets: assets.skipped, screenClips: screen.skipped, outsideAddresses },
  };
}

/** Replaces a shared list's contents without replacing the list object. */
export function refillList<T>(list: T[], items: readonly T[]): void {
  list.splice(0, list.length, ...items);
}
