// The editing commands for what the project shows and hears: subtitles and
// their narration, on-screen elements, overlay clips, audio and weather clips.
import { isSingleLineSubtitle, type SubtitleCue } from '../../model/screen/subtitleCues';
import type { ScreenClip } from '../../model/screen/screenElements';
import { OVERLAY_MARKERS, type OverlayLabelStyle } from '../../model/timeline/overlayCatalogue';
import { clamp } from '../../model/numeric';
import type { OverlayClip, TimelineClip, TimelineTrack } from '../../model/timeline/timelineModel';
import { commandError, commandOk, thrownText, type CommandParams, type EditorCommand, type EditorCommandResult } from '../registry/editorCommand';
import { booleanSchema, enumSchema, numberSchema, objectSchema, stringSchema, type JsonSchema } from '../registry/jsonSchema';
import {
  isCssColor,
  LABEL_MODES,
  mergeOverlayAnimation,
  mergeOverlayStyle,
  OVERLAY_ANIMATION_PRESET_IDS,
  OVERLAY_EFFECTS,
  OVERLAY_LINE_PATTERNS,
  ROUTE_MARKER_MODES,
} from '../../model/overlayPatches';
import {
  applyClipTiming,
  booleanArg,
  collisionMessage,
  locateClip,
  lockedMessage,
  nonBlankArg,
  numberArg,
  overlapsOtherClip,
  recordArg,
  resolveClipTiming,
  textArg,
  type ClipLocation,
  type ClipOfKindMap,
  type EditingCommandContext,
} from './editingContext';

/** The label style overlay_update_clip starts from when a clip has none. */
export const defaultLabelStyle = (): OverlayLabelStyle => ({
  color: '#ffffff',
  size: 24,
  font: 'sans-serif',
  showBackground: false,
  backgroundColor: '#000000',
  outlineColor: '#000000',
  outlineWidth: 2,
});

const LABEL_COLOUR_KEYS = new Set(['color', 'backgroundColor', 'outlineColor']);
const TEXT_ALIGNS = ['left', 'center', 'right'] as const;
const SUBTITLE_NAME_LENGTH = 24;
const NARRATION_PROVIDERS = ['aliyun-cosyvoice', 'minimax-speech'] as const;

type Kind = ClipLocation['kind'];
type Located<K extends Kind> = { kind: K; clip: ClipOfKindMap[K]; track: TimelineTrack<ClipOfKindMap[K]> };

/** The clip of the kind with the arguments' id, or the command's refusal (missing, wrong kind, locked track). */
function findEditable<K extends Kind>(
  ctx: EditingCommandContext,
  params: CommandParams,
  kind: K,
  missingText: string,
  accept: (location: Located<K>) => boolean = () => true,
): { location: Located<K> } | { refusal: EditorCommandResult } {
  const location = locateClip(ctx, textArg(params, 'clipId') ?? '');
  if (!location || location.kind !== kind || !accept(location as Located<K>)) {
    return { refusal: commandError('clip_not_found', missingText) };
  }
  if (location.track.locked) return { refusal: commandError('track_locked', lockedMessage(location.track)) };
  return { location: location as Located<K> };
}

/** The timing the arguments ask for, or the collision refusal. */
function timingOrRefusal(ctx: EditingCommandContext, params: CommandParams, location: { clip: TimelineClip; track: TimelineTrack }) {
  const timing = resolveClipTiming(location.clip, params, ctx.getDuration());
  if (overlapsOtherClip(location.track.clips, timing.start, timing.duration, location.clip.id)) {
    return { refusal: commandError('timeline_collision', collisionMessage(location.track)) };
  }
  return { timing };
}

/** Members of a patch written over a record, in the patch's order. */
function assignMembers(target: object, patch: Record<string, unknown>): void {
  Object.assign(target, patch);
}

const nameOrKeep = (params: CommandParams, current: string) => nonBlankArg(params, 'name') ?? current;

// --- Schemas ------------------------------------------------------------------

const n = numberSchema;
const s = stringSchema;

const overlayStyleSchema = objectSchema({
  stroke: s(),
  fill: s(),
  width: n(1, 28),
  opacity: n(0, 100),
  strokeOpacity: n(0, 100),
  fillOpacity: n(0, 100),
  effect: enumSchema(OVERLAY_EFFECTS),
  marker: enumSchema(OVERLAY_MARKERS),
  linePattern: enumSchema(OVERLAY_LINE_PATTERNS),
  lineSecondaryColor: s(),
  lineShadow: booleanSchema(),
  lineShadowColor: s(),
  lineShadowOpacity: n(0, 100),
  lineShadowSize: n(0, 30),
  routeMarker: objectSchema(
    { mode: enumSchema(ROUTE_MARKER_MODES), assetId: s(), scale: n(0.05, 20), headingOffset: n(-360, 360) },
    ['mode'],
  ),
});

const overlayAnimationSchema = objectSchema({
  preset: enumSchema(OVERLAY_ANIMATION_PRESET_IDS),
  speed: n(0.1, 5),
  intensity: n(0, 1),
});

const labelStyleSchema = objectSchema({
  color: s(),
  size: n(8, 160),
  font: s(),
  showBackground: booleanSchema(),
  backgroundColor: s(),
  outlineColor: s(),
  outlineWidth: n(0, 8),
});

const screenUpdateSchema: JsonSchema = objectSchema(
  {
    clipId: s(),
    transform: objectSchema({ x: n(-100, 200), y: n(-100, 200), width: n(1, 200), height: n(1, 200), rotation: n(-360, 360), opacity: n(0, 100) }),
    textStyle: objectSchema({
      text: s(),
      fontFamily: s(),
      fontSize: n(8, 240),
      fontWeight: n(100, 1000),
      color: s(),
      backgroundColor: s(),
      backgroundOpacity: n(0, 100),
      showBackground: booleanSchema(),
      outlineColor: s(),
      outlineWidth: n(0, 20),
      align: enumSchema(TEXT_ALIGNS),
    }),
    textAnimation: objectSchema({
      enter: enumSchema(['none', 'fade-up', 'scale-pop', 'slide-left', 'typewriter', 'blur-in']),
      loop: enumSchema(['none', 'float', 'pulse', 'glow', 'wiggle']),
      exit: enumSchema(['none', 'fade-down', 'scale-out', 'slide-right', 'blur-out']),
      enterDuration: n(0, 30),
      exitDuration: n(0, 30),
    }),
    imageAssetId: s(),
    tableData: { type: 'array', items: { type: 'array', items: s() } },
    tableStyle: objectSchema({
      fontFamily: s(),
      fontSize: n(8, 120),
      fontWeight: n(100, 1000),
      textColor: s(),
      headerTextColor: s(),
      cellBackground: s(),
      cellBackgroundOpacity: n(0, 100),
      headerBackground: s(),
      headerBackgroundOpacity: n(0, 100),
      borderColor: s(),
      borderWidth: n(0, 12),
    }),
    chartData: { type: 'array', items: objectSchema({ label: s(), value: n() }, ['label', 'value']) },
    chartStyle: objectSchema({
      chartType: enumSchema(['bar', 'line', 'pie']),
      animation: enumSchema(['none', 'grow', 'stagger', 'reveal']),
      animationDuration: n(0.15, 30),
      animationEasing: enumSchema(['linear', 'easeOutCubic', 'easeOutQuint']),
      title: s(),
      fontFamily: s(),
      fontSize: n(8, 160),
      fontWeight: n(100, 1000),
      textColor: s(),
      primaryColor: s(),
      secondaryColor: s(),
      backgroundColor: s(),
      backgroundOpacity: n(0, 100),
      axisColor: s(),
      showLegend: booleanSchema(),
    }),
  },
  ['clipId'],
);

// --- Commands -------------------------------------------------------------------

function subtitleAddClips(ctx: EditingCommandContext): EditorCommand {
  return {
    id: 'subtitle_add_clips',
    title: '添加字幕',
    description:
      '批量添加字幕片段。系统会强制字幕与朗读文本一致，按完整句意把长文案拆成适合单行显示的短片段，连续分配原时间，并统一放入一条字幕轨道。',
    capability: 'subtitle',
    parameters: objectSchema(
      {
        cues: {
          type: 'array',
          minItems: 1,
          items: objectSchema({ start: n(0), duration: n(0.1), text: s(), narrationText: s() }, ['start', 'duration', 'text']),
        },
      },
      ['cues'],
    ),
    undoable: true,
    mutatesProject: true,
    execute: (params) => {
      const cues = (Array.isArray(params.cues) ? params.cues : []) as SubtitleCue[];
      const clips = ctx.addSubtitleClips(cues.map((cue) => ({ ...cue })));
      if (clips.length === 0) return commandError('validation_failed', '没有创建任何字幕');
      const clipIds = clips.map((clip) => clip.id);
      return commandOk(`已添加 ${clips.length} 段字幕`, { clipIds }, clipIds);
    },
  };
}

function screenAddClip(ctx: EditingCommandContext): EditorCommand {
  return {
    id: 'screen_add_clip',
    title: '添加屏幕元素',
    description: '添加文字、表格、图表或工程素材库中的图片。',
    capability: 'screen',
    parameters: objectSchema({ type: enumSchema(['text', 'table', 'chart', 'image']), assetId: s() }, ['type']),
    undoable: true,
    mutatesProject: true,
    execute: (params) => {
      let clip: ScreenClip | null;
      if (params.type === 'image') {
        const assetId = textArg(params, 'assetId');
        const asset = ctx.assets.find((candidate) => candidate.id === assetId && candidate.kind === 'image');
        if (!asset || assetId === undefined) return commandError('asset_not_found', '图片素材不存在');
        clip = ctx.addScreenImageClip(assetId);
        if (!clip) return commandError('asset_not_found', '图片素材不存在');
      } else if (params.type === 'table') clip = ctx.addScreenTableClip();
      else if (params.type === 'chart') clip = ctx.addScreenChartClip();
      else clip = ctx.addScreenTextClip();
      return commandOk(`已添加：${clip.name}`, { clipId: clip.id }, [clip.id]);
    },
  };
}

function overlayUpdateClip(ctx: EditingCommandContext): EditorCommand {
  return {
    id: 'overlay_update_clip',
    title: '修改地理图层片段',
    description: '完整修改Overlay的颜色、线型、阴影、路线标记、标签和兼容动画。线型支持公路、铁路、双线及多种虚线。',
    capability: 'overlay',
    parameters: objectSchema(
      {
        clipId: s(),
        style: overlayStyleSchema,
        animation: overlayAnimationSchema,
        labelMode: enumSchema(LABEL_MODES),
        labelField: s(),
        labelText: s(),
        labelVisibleDuration: n(0, 3600),
        labelStyle: labelStyleSchema,
      },
      ['clipId'],
    ),
    undoable: true,
    mutatesProject: true,
    execute: async (params) => {
      const found = findEditable(ctx, params, 'overlay', 'Overlay片段不存在');
      if ('refusal' in found) return found.refusal;
      const clip: OverlayClip = found.location.clip;
      const style = recordArg(params, 'style');
      if (style) {
        const merged = mergeOverlayStyle(style, clip.style);
        // The merge has already taken these when they are colours; a text that
        // is no CSS colour is ignored rather than stored for the renderer.
        if (typeof style.linePattern === 'string') merged.linePattern = style.linePattern;
        if (isCssColor(style.lineSecondaryColor)) merged.lineSecondaryColor = style.lineSecondaryColor;
        if (isCssColor(style.lineShadowColor)) merged.lineShadowColor = style.lineShadowColor;
        if (typeof style.lineShadow === 'boolean') merged.lineShadow = style.lineShadow;
        const shadowOpacity = numberArg(style, 'lineShadowOpacity');
        if (shadowOpacity !== undefined) merged.lineShadowOpacity = clamp(shadowOpacity, 0, 100);
        const shadowSize = numberArg(style, 'lineShadowSize');
        if (shadowSize !== undefined) merged.lineShadowSize = clamp(shadowSize, 0, 30);
        clip.style = merged;
      }
      const animation = recordArg(params, 'animation');
      if (animation) clip.animation = mergeOverlayAnimation(animation, clip.animation);
      const labelMode = textArg(params, 'labelMode');
      if (labelMode !== undefined && (LABEL_MODES as readonly string[]).includes(labelMode)) clip.labelMode = labelMode;
      const labelField = textArg(params, 'labelField');
      if (labelField !== undefined) clip.labelField = labelField;
      const labelText = textArg(params, 'labelText');
      if (labelText !== undefined) clip.labelText = labelText;
      const visibleFor = numberArg(params, 'labelVisibleDuration');
      if (visibleFor !== undefined) clip.labelVisibleDuration = Math.max(0, visibleFor);
      const labelStyle = recordArg(params, 'labelStyle');
      if (labelStyle) {
        const patch = Object.fromEntries(
          Object.entries(labelStyle).filter(([key, value]) => !LABEL_COLOUR_KEYS.has(key) || isCssColor(value)),
        );
        clip.labelStyle = { ...(clip.labelStyle ?? defaultLabelStyle()), ...patch };
      }
      await ctx.syncOverlayClip(clip);
      ctx.commitDirectChange(`Updated overlay ${clip.name}`);
      return commandOk(`地理图层已修改：${clip.name}`, undefined, [clip.id]);
    },
  };
}

function screenUpdateClip(ctx: EditingCommandContext): EditorCommand {
  return {
    id: 'screen_update_clip',
    title: '修改屏幕元素',
    description: '修改文字、图片、表格或图表片段的位置、尺寸、旋转、透明度、内容、样式和动画。',
    capability: 'screen',
    parameters: screenUpdateSchema,
    undoable: true,
    mutatesProject: true,
    execute: (params) => {
      const found = findEditable(ctx, params, 'screen', '屏幕元素不存在');
      if ('refusal' in found) return found.refusal;
      const clip: ScreenClip = found.location.clip;
      const imageAssetId = textArg(params, 'imageAssetId');
      if (clip.type === 'image' && imageAssetId !== undefined) {
        if (!ctx.assets.some((asset) => asset.id === imageAssetId && asset.kind === 'image')) {
          return commandError('asset_not_found', '图片素材不存在');
        }
      }
      const transform = recordArg(params, 'transform');
      if (transform) {
        for (const key of ['x', 'y', 'width', 'height', 'opacity'] as const) {
          const value = numberArg(transform, key);
          if (value !== undefined) clip.transform[key] = value / 100;
        }
        const rotation = numberArg(transform, 'rotation');
        if (rotation !== undefined) clip.transform.rotation = rotation;
      }
      const textStyle = recordArg(params, 'textStyle');
      if (textStyle && clip.textStyle) {
        assignMembers(clip.textStyle, textStyle);
        clip.textStyle.presetId = 'custom';
      }
      const textAnimation = recordArg(params, 'textAnimation');
      if (textAnimation && clip.textAnimation) assignMembers(clip.textAnimation, textAnimation);
      if (clip.type === 'image' && imageAssetId !== undefined) clip.imageStyle = { assetId: imageAssetId };
      if (clip.type === 'table' && Array.isArray(params.tableData)) clip.tableData = structuredClone(params.tableData as string[][]);
      if (clip.type === 'chart' && Array.isArray(params.chartData)) {
        clip.chartData = structuredClone(params.chartData as { label: string; value: number }[]);
      }
      const tableStyle = recordArg(params, 'tableStyle');
      if (tableStyle && clip.tableStyle) {
        assignMembers(clip.tableStyle, tableStyle);
        clip.tableStyle.presetId = 'custom';
      }
      const chartStyle = recordArg(params, 'chartStyle');
      if (chartStyle && clip.chartStyle) {
        assignMembers(clip.chartStyle, chartStyle);
        clip.chartStyle.presetId = 'custom';
      }
      ctx.commitDirectChange(`Updated screen clip ${clip.name}`);
      return commandOk(`屏幕元素已修改：${clip.name}`, undefined, [clip.id]);
    },
  };
}

function subtitleUpdate(ctx: EditingCommandContext): EditorCommand {
  return {
    id: 'subtitle_update',
    title: '修改字幕',
    description:
      '修改单行字幕及其朗读文稿、时间和常用文字样式。字幕与朗读必须使用相同文本；过长内容应通过 subtitle_add_clips 自动拆分，不能塞进一个片段。',
    capability: 'subtitle',
    parameters: objectSchema(
      {
        clipId: s(),
        text: s(),
        narrationText: s(),
        start: n(0),
        duration: n(0.1),
        fontSize: n(10, 240),
        color: s(),
        backgroundColor: s(),
        backgroundOpacity: n(0, 100),
        outlineColor: s(),
        outlineWidth: n(0, 20),
        align: enumSchema(TEXT_ALIGNS),
      },
      ['clipId'],
    ),
    undoable: true,
    mutatesProject: true,
    execute: (params) => {
      const found = findEditable(
        ctx,
        params,
        'screen',
        '字幕片段不存在',
        ({ clip }) => clip.role === 'subtitle' && clip.textStyle !== undefined,
      );
      if ('refusal' in found) return found.refusal;
      const { location } = found;
      const { clip } = location;
      const style = clip.textStyle;
      if (!style) return commandError('clip_not_found', '字幕片段不存在');
      const given = textArg(params, 'text') ?? textArg(params, 'narrationText');
      const text = given !== undefined ? given.trim() : style.text;
      if (!isSingleLineSubtitle(text)) {
        return commandError('validation_failed', '一个字幕片段只能显示一个短句且必须为单行；请使用 subtitle_add_clips 自动拆分长文案');
      }
      const { timing, refusal } = timingOrRefusal(ctx, params, location);
      if (refusal || !timing) return refusal;
      style.text = text;
      clip.narrationText = text;
      applyClipTiming(clip, timing);
      const fontSize = numberArg(params, 'fontSize');
      if (fontSize !== undefined) style.fontSize = clamp(fontSize, 10, 240);
      for (const key of ['color', 'backgroundColor', 'outlineColor'] as const) {
        const value = textArg(params, key);
        if (value !== undefined) style[key] = value;
      }
      const backgroundOpacity = numberArg(params, 'backgroundOpacity');
      if (backgroundOpacity !== undefined) style.backgroundOpacity = clamp(backgroundOpacity, 0, 100);
      const outlineWidth = numberArg(params, 'outlineWidth');
      if (outlineWidth !== undefined) style.outlineWidth = clamp(outlineWidth, 0, 20);
      const align = TEXT_ALIGNS.find((value) => value === params.align);
      if (align) style.align = align;
      const name = Array.from(text.replace(/\s+/g, ' ')).slice(0, SUBTITLE_NAME_LENGTH).join('');
      if (name) clip.name = name;
      ctx.commitDirectChange(`Updated subtitle ${clip.name}`);
      return commandOk(`字幕已修改：${clip.name}`, undefined, [clip.id]);
    },
  };
}

function subtitleGenerateNarration(ctx: EditingCommandContext): EditorCommand {
  return {
    id: 'subtitle_generate_narration',
    title: '生成字幕朗读',
    description:
      '使用设置中已经配置的阿里云百炼CosyVoice或MiniMax Speech，为一段字幕或全部字幕生成朗读音频。scope=all 时无需 clipId；不会向AI暴露API Key。',
    capability: 'subtitle',
    parameters: objectSchema({
      clipId: s(),
      provider: enumSchema(NARRATION_PROVIDERS),
      voice: s(),
      speed: n(0.5, 2),
      volume: n(0.1, 2),
      pitch: n(0.5, 1.5),
      scope: enumSchema(['clip', 'all']),
    }),
    undoable: true,
    mutatesProject: true,
    execute: async (params) => {
      const all = params.scope === 'all';
      const given = textArg(params, 'clipId');
      const firstSubtitle = () => ctx.screenTracks.flatMap((track) => track.clips).find((clip) => clip.role === 'subtitle')?.id;
      const clipId = given ? given : all ? firstSubtitle() : undefined;
      const location = clipId === undefined ? undefined : locateClip(ctx, clipId);
      if (!location || location.kind !== 'screen' || location.clip.role !== 'subtitle') {
        return commandError('clip_not_found', '字幕片段不存在');
      }
      const id = location.clip.id;
      try {
        const result = await ctx.generateNarration({
          clipId: id,
          ...(typeof params.provider === 'string' ? { provider: params.provider } : {}),
          ...(typeof params.voice === 'string' ? { voice: params.voice } : {}),
          ...(numberArg(params, 'speed') !== undefined ? { speed: numberArg(params, 'speed') } : {}),
          ...(numberArg(params, 'volume') !== undefined ? { volume: numberArg(params, 'volume') } : {}),
          ...(numberArg(params, 'pitch') !== undefined ? { pitch: numberArg(params, 'pitch') } : {}),
          scope: all ? 'all' : 'clip',
        });
        if (result.generated > 0) {
          return commandOk(`已生成 ${result.generated} 段字幕朗读`, result, [id], result.firstError ? [result.firstError] : undefined);
        }
        const message = result.firstError || '没有生成朗读音频';
        return commandError(result.firstError?.includes('API') ? 'missing_service_config' : 'external_service_failed', message);
      } catch (error) {
        const message = thrownText(error);
        return commandError(/api|配置|key/i.test(message) ? 'missing_service_config' : 'external_service_failed', message);
      }
    },
  };
}

/**
 * The shared road of the timed clip edits: find the clip, check and apply the
 * timing, let the kind set its own fields, then visibility and name.
 */
function updateTimedClip<K extends 'audio' | 'effect'>(
  ctx: EditingCommandContext,
  params: CommandParams,
  kind: K,
  texts: { missing: string; history: string; done: string },
  apply: (clip: ClipOfKindMap[K]) => void,
): EditorCommandResult {
  const found = findEditable(ctx, params, kind, texts.missing);
  if ('refusal' in found) return found.refusal;
  const { location } = found;
  const { timing, refusal } = timingOrRefusal(ctx, params, location);
  if (refusal || !timing) return refusal;
  const { clip } = location;
  applyClipTiming(clip, timing);
  apply(clip);
  const visible = booleanArg(params, 'visible');
  if (visible !== undefined) clip.visible = visible;
  clip.name = nameOrKeep(params, clip.name);
  ctx.commitDirectChange(`${texts.history} ${clip.name}`);
  return commandOk(`${texts.done}${clip.name}`, undefined, [clip.id]);
}

function audioUpdateClip(ctx: EditingCommandContext): EditorCommand {
  return {
    id: 'audio_update_clip',
    title: '修改音频片段',
    description: '修改音频音量、淡入、淡出、源偏移、时间和可见性。',
    capability: 'audio',
    parameters: objectSchema(
      { clipId: s(), start: n(0), duration: n(0.1), offset: n(0), volume: n(0, 2), fadeIn: n(0), fadeOut: n(0), visible: booleanSchema(), name: s() },
      ['clipId'],
    ),
    undoable: true,
    mutatesProject: true,
    execute: (params) =>
      updateTimedClip(ctx, params, 'audio', { missing: '音频片段不存在', history: 'Updated audio', done: '音频已修改：' }, (clip) => {
        const offset = numberArg(params, 'offset');
        if (offset !== undefined) clip.offset = Math.max(0, offset);
        const volume = numberArg(params, 'volume');
        if (volume !== undefined) clip.volume = clamp(volume, 0, 2);
        clip.fadeIn = clamp(numberArg(params, 'fadeIn') ?? clip.fadeIn, 0, clip.duration);
        clip.fadeOut = clamp(numberArg(params, 'fadeOut') ?? clip.fadeOut, 0, clip.duration);
      }),
  };
}

function effectUpdateClip(ctx: EditingCommandContext): EditorCommand {
  return {
    id: 'effect_update_clip',
    title: '修改场景特效',
    description: '修改雨、雪、夜景特效的类型、强度和时间。',
    capability: 'effect',
    parameters: objectSchema(
      { clipId: s(), effect: enumSchema(['rain', 'snow', 'night']), intensity: n(0.05, 1), start: n(0), duration: n(0.1), visible: booleanSchema(), name: s() },
      ['clipId'],
    ),
    undoable: true,
    mutatesProject: true,
    execute: (params) =>
      updateTimedClip(ctx, params, 'effect', { missing: '特效片段不存在', history: 'Updated effect', done: '特效已修改：' }, (clip) => {
        if (params.effect === 'rain' || params.effect === 'snow' || params.effect === 'night') clip.effect = params.effect;
        const intensity = numberArg(params, 'intensity');
        if (intensity !== undefined) clip.intensity = clamp(intensity, 0.05, 1);
      }),
  };
}

export function elementCommandGroups(ctx: EditingCommandContext) {
  return {
    subtitleAddClips: subtitleAddClips(ctx),
    screenAddClip: screenAddClip(ctx),
    overlayUpdateClip: overlayUpdateClip(ctx),
    screenUpdateClip: screenUpdateClip(ctx),
    subtitleUpdate: subtitleUpdate(ctx),
    subtitleGenerateNarration: subtitleGenerateNarration(ctx),
    audioUpdateClip: audioUpdateClip(ctx),
    effectUpdateClip: effectUpdateClip(ctx),
  };
}
