// Running the assistant's action tools: every call is first normalised (see
// normalizeAiAction), then applied to the live project through the studio's
// own operations. The executor records no history entry of its own: the
// track operations it calls do, and an agent run wraps it in a transaction.
import type { AudioClip } from '../../kit/audio/audioRuntime';
import type { CameraKeyframe } from '../../model/keyframes';
import { clamp, roundToTenth } from '../../model/numeric';
import type { EffectClipOptions, OverlayClipOptions } from '../../scene/timeline/timelineTrackController';
import type { AudioClipOptions } from '../../model/timeline/timelineModel';
import type { EffectClip, OverlayClip, SelectedItem } from '../../model/timeline/timelineModel';
import type { ProjectAsset } from '../../model/project/projectTypes';
import { resolveAiAssetId, type AssetKindFilter } from '../assetResolution';
import type { CameraAction } from '../camera/cameraTools';
import { mergeOverlayAnimation, mergeOverlayStyle } from '../../model/overlayPatches';
import type { AiAgentSession } from '../registry/editorCommand';
import { createAiGeoJsonAsset, importDataVBoundary, type GeoJsonAssetStore } from './aiGeoJsonAssets';
import { normalizeAiAction, type AiAction } from './normalizeAiAction';
import { pickString } from './looseValues';
import { toolCallArguments, toolCallName } from './toolCalls';

/** What the executor needs of the studio; the assistant's assembly builds it from the composition root's parts. */
export interface ActionExecutorContext extends GeoJsonAssetStore {
  assets: ProjectAsset[];
  keyframes: CameraKeyframe[];
  currentTimelineTime(): number;
  getTimelineDuration(): number;
  setBaseProjectDuration(seconds: number): void;
  setCurrentTimelineTime(seconds: number): void;
  /** Moves the playhead with overlays, effects and audio following. */
  updateTimelinePlayhead(seconds: number): void;
  syncProjectControls(): void;
  refreshDurationReadouts(): void;
  clearSelectedItem(): void;
  setSelectedItem(item: SelectedItem): void;
  getSelectedOverlayClip(): OverlayClip | null | undefined;
  sortKeyframes(): void;
  createAiCameraKeyframe(action: CameraAction, session: AiAgentSession): CameraKeyframe | null;
  createLookAtTargetKeyframe(action: CameraAction, session: AiAgentSession): CameraKeyframe | null;
  createAiCameraMove(action: CameraAction, session: AiAgentSession): CameraKeyframe[];
  /** The project as the model sees it (list_assets answers with it). */
  createAiProjectContext(): unknown;
  addAssetToOverlayWithOptions(assetId: string, options: OverlayClipOptions): Promise<OverlayClip | null> | OverlayClip | null;
  addAssetToAudioWithOptions(assetId: string, options: AudioClipOptions): AudioClip | null;
  addSceneEffectClipWithOptions(options: EffectClipOptions): EffectClip | null;
  findOverlayClip(id: string): OverlayClip | null | undefined;
  /** Every overlay clip, tracks in order. */
  overlayClips(): OverlayClip[];
  /** Rebuilds a clip's globe entities. */
  refreshOverlayClipEntities(clip: OverlayClip): void;
  /** Re-styles a clip's globe entities. */
  syncOverlayClipStyle(clip: OverlayClip): void;
  isRouteClip(clip: OverlayClip): boolean;
  /** Replaces every keyframe with a camera that follows the clip's route. */
  generateFollowPathCamera(clip: OverlayClip): unknown;
  /** True when the project has no keyframes: a camera move then replaces by default. */
  normalizeActionFallbackShouldClearCamera(): boolean;
}

export interface ActionOutcome {
  ok: boolean;
  label: string;
}

export interface ToolCallOutcome extends ActionOutcome {
  data?: unknown;
}

const done = (label: string): ActionOutcome => ({ ok: true, label });
const refused = (label: string): ActionOutcome => ({ ok: false, label });

/** The name a "not found" label quotes: the name given, else the id, else none. */
const quoted = (name: string | undefined, id: string | undefined) => name ?? id ?? 'none';

export function actionExecutor(ctx: ActionExecutorContext) {
  const findAssetId = (assetId: string | undefined, assetName: string | undefined, kind: AssetKindFilter = 'spatial') =>
    resolveAiAssetId(ctx.assets, assetId, assetName, kind);

  /** By id; else the first clip whose name contains the name; else the selected overlay clip; else the only one. */
  function resolveAiOverlayClip(clipId: string | undefined, clipName: string | undefined): OverlayClip | null {
    const byId = clipId ? ctx.findOverlayClip(clipId) : undefined;
    if (byId) return byId;
    const clips = ctx.overlayClips();
    const name = clipName?.trim().toLowerCase();
    const byName = name ? clips.find((clip) => clip.name.toLowerCase().includes(name)) : undefined;
    if (byName) return byName;
    const selected = ctx.getSelectedOverlayClip();
    if (selected) return selected;
    return clips.length === 1 ? clips[0] : null;
  }

  function selectKeyframe(keyframe: CameraKeyframe) {
    ctx.setSelectedItem({ type: 'camera-keyframe', id: keyframe.id });
  }

  function appendKeyframe(keyframe: CameraKeyframe | null, failure: string): ActionOutcome {
    if (!keyframe) return refused(failure);
    ctx.keyframes.push(keyframe);
    ctx.sortKeyframes();
    selectKeyframe(keyframe);
    return done(keyframe.name);
  }

  /** Puts a stored asset first among the run's assets and, unless told otherwise, on an overlay track. */
  async function placeGeneratedAsset(
    asset: ProjectAsset,
    action: Extract<AiAction, { action: 'create_geojson_asset' | 'import_datav_boundary' }>,
    session: AiAgentSession,
  ): Promise<ActionOutcome> {
    session.generatedAssets.unshift(asset);
    if (action.addToTimeline) {
      await ctx.addAssetToOverlayWithOptions(asset.id, {
        start: action.start,
        duration: action.duration,
        style: action.style,
        animation: action.animation,
        labelMode: action.labelMode ?? 'asset',
        labelField: action.labelField,
        labelText: action.labelText,
      });
    }
    return done(asset.name);
  }

  async function applyAction(action: AiAction, session: AiAgentSession): Promise<ActionOutcome> {
    switch (action.action) {
      case 'set_duration': {
        if (!Number.isFinite(action.seconds)) return refused('set_duration: invalid seconds');
        const seconds = roundToTenth(clamp(action.seconds, 1, 3600));
        ctx.setBaseProjectDuration(seconds);
        ctx.setCurrentTimelineTime(Math.min(ctx.currentTimelineTime(), ctx.getTimelineDuration()));
        ctx.syncProjectControls();
        ctx.refreshDurationReadouts();
        return done(`duration ${seconds}s`);
      }
      case 'set_playhead':
        ctx.updateTimelinePlayhead(clamp(action.time, 0, ctx.getTimelineDuration()));
        return done('playhead');
      case 'clear_camera_keyframes':
        ctx.keyframes.splice(0, ctx.keyframes.length);
        ctx.clearSelectedItem();
        return done('camera cleared');
      case 'add_camera_keyframe':
        return appendKeyframe(ctx.createAiCameraKeyframe(action, session), 'add_camera_keyframe: missing lon/lat');
      case 'look_at_target_keyframe':
        return appendKeyframe(ctx.createLookAtTargetKeyframe(action, session), 'look_at_target_keyframe: missing target');
      case 'create_camera_move': {
        const keyframes = ctx.createAiCameraMove(action, session);
        if (keyframes.length === 0) return refused('create_camera_move: missing target');
        if (action.clearExisting) ctx.keyframes.splice(0, ctx.keyframes.length);
        ctx.keyframes.push(...keyframes);
        ctx.sortKeyframes();
        selectKeyframe(keyframes[0]);
        ctx.setCurrentTimelineTime(keyframes[0].time);
        return done(`${action.move} ${keyframes.length} keyframes`);
      }
      case 'create_geojson_asset': {
        const asset = await createAiGeoJsonAsset(ctx, action.geojson, action.name);
        return asset ? placeGeneratedAsset(asset, action, session) : refused('create_geojson_asset: invalid GeoJSON');
      }
      case 'import_datav_boundary': {
        const asset = await importDataVBoundary(ctx, action.adcode, action.name);
        return asset ? placeGeneratedAsset(asset, action, session) : refused(`import_datav_boundary: ${action.adcode || 'missing adcode'}`);
      }
      case 'add_overlay_clip': {
        const assetId = findAssetId(action.assetId, action.assetName);
        const clip = assetId
          ? await ctx.addAssetToOverlayWithOptions(assetId, {
              start: action.start,
              duration: action.duration,
              trackId: action.trackId,
              name: action.name,
              style: action.style,
              animation: action.animation,
              labelMode: action.labelMode,
              labelField: action.labelField,
              labelText: action.labelText,
            })
          : null;
        return clip ? done(clip.name) : refused(`add_overlay_clip: asset not found (${quoted(action.assetName, action.assetId)})`);
      }
      case 'add_audio_clip': {
        const assetId = findAssetId(action.assetId, action.assetName, 'audio');
        const clip = assetId
          ? ctx.addAssetToAudioWithOptions(assetId, {
              start: action.start,
              duration: action.duration,
              trackId: action.trackId,
              name: action.name,
              offset: action.offset,
              volume: action.volume,
              fadeIn: action.fadeIn,
              fadeOut: action.fadeOut,
            })
          : null;
        return clip ? done(clip.name) : refused(`add_audio_clip: audio asset not found (${quoted(action.assetName, action.assetId)})`);
      }
      case 'add_effect_clip': {
        const clip = ctx.addSceneEffectClipWithOptions({
          effect: action.effect,
          start: action.start,
          duration: action.duration,
          intensity: action.intensity,
          name: action.name,
        });
        return clip ? done(clip.name) : refused('add_effect_clip failed');
      }
      case 'update_clip_style': {
        const clip = resolveAiOverlayClip(action.clipId, action.clipName);
        if (!clip) return refused(`update_clip_style: clip not found (${quoted(action.clipName, action.clipId)})`);
        clip.style = mergeOverlayStyle(action.style, clip.style);
        if (action.labelMode) clip.labelMode = action.labelMode;
        if (action.labelField !== undefined) clip.labelField = action.labelField;
        if (action.labelText !== undefined) clip.labelText = action.labelText;
        ctx.refreshOverlayClipEntities(clip);
        return done(clip.name);
      }
      case 'update_clip_animation': {
        const clip = resolveAiOverlayClip(action.clipId, action.clipName);
        if (!clip) return refused(`update_clip_animation: clip not found (${quoted(action.clipName, action.clipId)})`);
        clip.animation = mergeOverlayAnimation(action.animation, clip.animation);
        ctx.syncOverlayClipStyle(clip);
        return done(clip.name);
      }
      case 'follow_path_camera': {
        const clip = resolveAiOverlayClip(action.clipId, action.clipName);
        if (!clip) return refused(`follow_path_camera: clip not found (${quoted(action.clipName, action.clipId)})`);
        if (!ctx.isRouteClip(clip)) return refused(`follow_path_camera: ${clip.name} is not a route`);
        const presetBefore = clip.animation?.preset ?? 'none';
        ctx.generateFollowPathCamera(clip);
        // The chase camera gives the clip the route-trace animation: its globe
        // entities are rebuilt for it, as the inspector's button does.
        if ((clip.animation?.preset ?? 'none') !== presetBefore) ctx.refreshOverlayClipEntities(clip);
        return done(clip.name);
      }
      default:
        return refused('unsupported action');
    }
  }

  async function executeToolCall(call: unknown, session: AiAgentSession): Promise<ToolCallOutcome> {
    const name = toolCallName(call);
    const args = toolCallArguments(call);
    if (name === 'list_assets') return { ok: true, label: 'assets inspected', data: ctx.createAiProjectContext() };
    if (name === 'finish') return { ok: true, label: pickString(args, ['summary', 'message']) ?? 'finished' };
    const action = normalizeAiAction({ ...args, action: name }, ctx.currentTimelineTime(), ctx.normalizeActionFallbackShouldClearCamera());
    if (!action) return refused(`${name}: unsupported tool or invalid arguments`);
    return applyAction(action, session);
  }

  return {
    applyAction,
    executeToolCall,
    resolveAiAssetId: findAssetId,
    resolveAiOverlayClip,
  };
}

export type ActionExecutor = ReturnType<typeof actionExecutor>;
