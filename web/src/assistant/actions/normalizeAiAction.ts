// Turning a loosely written assistant call into one action with typed
// fields: each field is read from its list of synonym keys, numbers may be
// written as text, and words are mapped onto the few allowed values.
import type { KeyframeTransition } from '../../model/keyframes';
import type { LabelMode } from '../../model/timeline/overlayCatalogue';
import type { CameraMoveKind, ShotScale } from '../camera/cameraTools';
import { resolveActionAlias } from './actionAliases';
import {
  isLooseObject,
  normalizeEffectKind,
  normalizeMoveKind,
  normalizeShotScale,
  normalizeTransition,
  pickBoolean,
  pickLabelMode,
  pickNumber,
  pickNumberOr,
  pickString,
  type ActionEffectKind,
  type LooseObject,
} from './looseValues';

type Patch = Record<string, unknown>;

interface KeyframeTiming {
  time: number;
  name?: string | undefined;
  hold?: number | undefined;
  transition?: KeyframeTransition | undefined;
}

interface AssetReference {
  assetId?: string | undefined;
  assetName?: string | undefined;
}

interface TargetReference extends AssetReference {
  targetLon?: number | undefined;
  targetLat?: number | undefined;
}

interface ClipTiming {
  start?: number | undefined;
  duration?: number | undefined;
}

interface OverlayLook {
  style?: Patch | undefined;
  animation?: Patch | undefined;
  labelMode?: LabelMode | undefined;
  labelField?: string | undefined;
  labelText?: string | undefined;
}

interface GeoJsonPlacement extends ClipTiming, OverlayLook {
  name?: string | undefined;
  addToTimeline: boolean;
}

interface ClipReference {
  clipId?: string | undefined;
  clipName?: string | undefined;
}

export type AiAction =
  | { action: 'set_duration'; seconds: number }
  | { action: 'set_playhead'; time: number }
  | { action: 'clear_camera_keyframes' }
  | (KeyframeTiming & {
      action: 'add_camera_keyframe';
      lon: number;
      lat: number;
      height?: number | undefined;
      heading?: number | undefined;
      pitch?: number | undefined;
      roll?: number | undefined;
      easing: 'linear' | 'easeInOutCubic';
    })
  | (KeyframeTiming &
      TargetReference & {
        action: 'look_at_target_keyframe';
        distance?: number | undefined;
        bearing?: number | undefined;
        pitch?: number | undefined;
        easing: 'linear' | 'easeInOutCubic';
      })
  | (ClipTiming &
      TargetReference & {
        action: 'create_camera_move';
        move: CameraMoveKind;
        name?: string | undefined;
        scale: ShotScale;
        heightMeters?: number | undefined;
        direction?: number | undefined;
        clearExisting: boolean;
        hold?: number | undefined;
        transition?: KeyframeTransition | undefined;
      })
  | (GeoJsonPlacement & { action: 'create_geojson_asset'; geojson: unknown })
  | (GeoJsonPlacement & { action: 'import_datav_boundary'; adcode: string })
  | (ClipTiming & AssetReference & OverlayLook & { action: 'add_overlay_clip'; trackId?: string | undefined; name?: string | undefined })
  | (ClipTiming &
      AssetReference & {
        action: 'add_audio_clip';
        trackId?: string | undefined;
        name?: string | undefined;
        offset?: number | undefined;
        volume?: number | undefined;
        fadeIn?: number | undefined;
        fadeOut?: number | undefined;
      })
  | (ClipTiming & { action: 'add_effect_clip'; effect: ActionEffectKind; intensity?: number | undefined; name?: string | undefined })
  | (ClipReference & {
      action: 'update_clip_style';
      style: Patch;
      labelMode?: LabelMode | undefined;
      labelField?: string | undefined;
      labelText?: string | undefined;
    })
  | (ClipReference & { action: 'update_clip_animation'; animation: Patch })
  | (ClipReference & { action: 'follow_path_camera' });

export type AiActionName = AiAction['action'];

const TIME_KEYS = ['time', 'seconds', 'at'];
const HOLD_KEYS = ['hold', 'holdSeconds', 'hold_duration', 'pause', 'pauseSeconds'];
const START_KEYS = ['start', 'startTime', 'time'];
const DURATION_KEYS = ['duration', 'durationSeconds'];
const CLIP_NAME_KEYS = ['clipName', 'name', 'title'];

const objectMember = (source: LooseObject, key: string): Patch | undefined => (isLooseObject(source[key]) ? (source[key] as Patch) : undefined);

const clipTiming = (source: LooseObject): ClipTiming => ({ start: pickNumber(source, START_KEYS), duration: pickNumber(source, DURATION_KEYS) });

const assetReference = (source: LooseObject): AssetReference => ({
  assetId: pickString(source, ['assetId', 'asset_id', 'asset']),
  assetName: pickString(source, ['assetName', 'asset_name', 'sourceAsset']),
});

const targetReference = (source: LooseObject): TargetReference => ({
  targetLon: pickNumber(source, ['targetLon', 'targetLng', 'targetLongitude', 'lon', 'lng', 'longitude']),
  targetLat: pickNumber(source, ['targetLat', 'targetLatitude', 'lat', 'latitude']),
  ...assetReference(source),
});

const overlayLook = (source: LooseObject): OverlayLook => ({
  style: objectMember(source, 'style'),
  animation: objectMember(source, 'animation'),
  ...labelSource(source),
});

const labelSource = (source: LooseObject) => ({
  labelMode: pickLabelMode(source),
  labelField: pickString(source, ['labelField', 'field']),
  labelText: pickString(source, ['labelText', 'text']),
});

const geoJsonPlacement = (source: LooseObject, nameKeys: readonly string[]): GeoJsonPlacement => ({
  name: pickString(source, nameKeys),
  addToTimeline: pickBoolean(source, ['addToTimeline', 'add_to_timeline'], true),
  ...clipTiming(source),
  ...overlayLook(source),
});

const keyframeTiming = (source: LooseObject, defaultTime: number, nameKeys: readonly string[]): KeyframeTiming => ({
  time: pickNumberOr(source, TIME_KEYS, defaultTime),
  name: pickString(source, nameKeys),
  hold: pickNumber(source, HOLD_KEYS),
  transition: normalizeTransition(source),
});

const clipReference = (source: LooseObject): ClipReference => ({
  clipId: pickString(source, ['clipId', 'clip_id', 'targetId']),
  clipName: pickString(source, ['clipName', 'clip_name', 'targetName']),
});

/**
 * One action from a loosely written call, or none. The action's own members
 * are laid over those of its `params` object; the name comes from `action`,
 * `type` or `name`, through the alias table.
 */
export function normalizeAiAction(raw: unknown, defaultTime = 0, defaultClearExisting = true): AiAction | null {
  if (!isLooseObject(raw)) return null;
  const source: LooseObject = { ...(isLooseObject(raw.params) ? raw.params : {}), ...raw };
  const given = [raw.action, raw.type, raw.name].find(Boolean);
  const action = resolveActionAlias(given === undefined ? '' : String(given));
  switch (action) {
    case 'set_duration':
      return { action, seconds: pickNumberOr(source, ['seconds', 'duration', 'durationSeconds', 'videoDuration'], 0) };
    case 'set_playhead':
      return { action, time: pickNumberOr(source, TIME_KEYS, defaultTime) };
    case 'clear_camera_keyframes':
      return { action };
    case 'add_camera_keyframe':
      return {
        action,
        ...keyframeTiming(source, defaultTime, ['label', 'name', 'title']),
        lon: pickNumberOr(source, ['lon', 'lng', 'longitude'], Number.NaN),
        lat: pickNumberOr(source, ['lat', 'latitude'], Number.NaN),
        height: pickNumber(source, ['height', 'altitude', 'cameraHeight']),
        heading: pickNumber(source, ['heading', 'bearing']),
        pitch: pickNumber(source, ['pitch']),
        roll: pickNumber(source, ['roll']),
        easing: pickString(source, ['easing']) === 'linear' ? 'linear' : 'easeInOutCubic',
      };
    case 'look_at_target_keyframe':
      return {
        action,
        ...keyframeTiming(source, defaultTime, ['label', 'name', 'title']),
        ...targetReference(source),
        distance: pickNumber(source, ['distance', 'range', 'cameraDistance']),
        bearing: pickNumber(source, ['bearing', 'azimuth', 'viewBearing']),
        pitch: pickNumber(source, ['pitch']),
        easing: pickString(source, ['easing']) === 'easeInOutCubic' ? 'easeInOutCubic' : 'linear',
      };
    case 'create_camera_move':
      return {
        action,
        move: normalizeMoveKind(source),
        start: pickNumber(source, START_KEYS),
        duration: pickNumber(source, DURATION_KEYS),
        name: pickString(source, ['name', 'title', 'label']),
        ...targetReference(source),
        scale: normalizeShotScale(source),
        heightMeters: pickNumber(source, [
          'heightMeters',
          'height_meters',
          'height',
          'cameraHeight',
          'camera_height',
          'altitudeMeters',
          'altitude_meters',
          'altitude',
          'distance',
          'range',
        ]),
        direction: pickNumber(source, ['direction', 'bearing', 'viewBearing', 'azimuth']),
        clearExisting: pickBoolean(source, ['clearExisting', 'clear_existing', 'replaceCamera', 'replace'], defaultClearExisting),
        hold: pickNumber(source, HOLD_KEYS),
        transition: normalizeTransition(source),
      };
    case 'create_geojson_asset':
      return {
        action,
        geojson: source.geojson ?? source.featureCollection ?? source.data,
        ...geoJsonPlacement(source, ['assetName', 'asset_name', 'name', 'title']),
      };
    case 'import_datav_boundary':
      return {
        action,
        adcode: pickString(source, ['adcode', 'adCode', 'code', 'regionCode']) ?? '',
        ...geoJsonPlacement(source, ['regionName', 'assetName', 'name', 'title']),
      };
    case 'add_overlay_clip':
      return {
        action,
        ...assetReference(source),
        ...clipTiming(source),
        trackId: pickString(source, ['trackId', 'track_id']),
        name: pickString(source, CLIP_NAME_KEYS),
        ...overlayLook(source),
      };
    case 'add_audio_clip':
      return {
        action,
        assetId: pickString(source, ['assetId', 'asset_id', 'asset']),
        assetName: pickString(source, ['assetName', 'asset_name', 'sourceAsset', 'audioName']),
        ...clipTiming(source),
        trackId: pickString(source, ['trackId', 'track_id']),
        name: pickString(source, CLIP_NAME_KEYS),
        offset: pickNumber(source, ['offset', 'sourceOffset', 'audioOffset']),
        volume: pickNumber(source, ['volume', 'gain']),
        fadeIn: pickNumber(source, ['fadeIn', 'fade_in']),
        fadeOut: pickNumber(source, ['fadeOut', 'fade_out']),
      };
    case 'add_effect_clip':
      return {
        action,
        effect: normalizeEffectKind(source),
        ...clipTiming(source),
        intensity: pickNumber(source, ['intensity', 'strength']),
        name: pickString(source, CLIP_NAME_KEYS),
      };
    case 'update_clip_style':
      // Flat style members work too: without a style object the whole call is the patch.
      return { action, ...clipReference(source), style: objectMember(source, 'style') ?? { ...source }, ...labelSource(source) };
    case 'update_clip_animation':
      return { action, ...clipReference(source), animation: objectMember(source, 'animation') ?? { ...source } };
    case 'follow_path_camera':
      return { action, ...clipReference(source) };
    default:
      return null;
  }
}
