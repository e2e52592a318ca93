// The editing commands that read the project and change assets, tracks and
// clips of every kind. Each checks first and changes nothing when it refuses;
// a change records one history step.
import { clamp, roundToTenth } from '../../model/numeric';
import type { AssetOnlineSource } from '../../model/projectAsset';
import { withModelPaths } from '../modelPaths';
import { canSplitAt } from '../../model/timeline/timelineGeometry';
import type { TimelineClip, TimelineTrack } from '../../model/timeline/timelineModel';
import { commandError, commandOk, type EditorCommand } from '../registry/editorCommand';
import { booleanSchema, enumSchema, numberSchema, objectSchema, stringSchema } from '../registry/jsonSchema';
import {
  booleanArg,
  collisionMessage,
  findTrackOfKind,
  locateClip,
  lockedMessage,
  missingClipMessage,
  nonBlankArg,
  numberArg,
  overlapsOtherClip,
  selectionTypeForClipKind,
  textArg,
  type EditingCommandContext,
  type TrackKind,
} from './editingContext';

const TRACK_KINDS = ['overlay', 'screen', 'effect', 'audio'] as const;
const AUDIO_CATEGORIES = ['background-music', 'sound-effect'] as const;
/** The most online audio candidates one search gives the model. */
const SEARCH_PAGE_ITEMS = 10;

const audioKindLabel = (category: unknown) => (category === 'sound-effect' ? '音效' : '背景音乐');
const asTrackKind = (value: unknown): TrackKind => TRACK_KINDS.find((kind) => kind === value) ?? 'audio';

export function projectInspectCommand(ctx: EditingCommandContext): EditorCommand {
  return {
    id: 'project_inspect',
    title: '读取完整工程结构',
    description: '读取素材、全部轨道、片段、相机镜头、关键帧、场景与导出设置。',
    capability: 'project',
    parameters: objectSchema({}),
    undoable: false,
    mutatesProject: false,
    execute: () => {
      const assets = ctx.assets.map((asset) => {
        const { sourceText: _text, sourceDataUrl: _dataUrl, ...rest } = asset;
        return rest;
      });
      return commandOk(
        '工程读取完成',
        withModelPaths({
          duration: ctx.getDuration(),
          currentTime: ctx.getCurrentTime(),
          assets,
          cameraShots: ctx.cameraShots,
          keyframes: ctx.keyframes,
          overlayTracks: ctx.overlayTracks,
          screenTracks: ctx.screenTracks,
          effectTracks: ctx.effectTracks,
          audioTracks: ctx.audioTracks,
          sceneSettings: ctx.getSceneSettings(),
          exportSettings: ctx.getExportSettings(),
        }, ctx.getProjectPath()),
      );
    },
  };
}

function assetCommands(ctx: EditingCommandContext): EditorCommand[] {
  const findAsset = (id: string) => ctx.assets.find((asset) => asset.id === id);
  const missing = (id: string) => commandError('asset_not_found', `素材不存在：${id}`);
  return [
    {
      id: 'asset_rename',
      title: '素材改名',
      description: '修改工程素材显示名称，不改动外部素材文件路径。',
      capability: 'asset',
      parameters: objectSchema({ assetId: stringSchema(), name: stringSchema() }, ['assetId', 'name']),
      undoable: true,
      mutatesProject: true,
      execute: async (params) => {
        const assetId = textArg(params, 'assetId') ?? '';
        if (!findAsset(assetId)) return missing(assetId);
        const name = textArg(params, 'name') ?? '';
        await ctx.renameAsset(assetId, name);
        return commandOk(`素材已改名：${name}`, undefined, [assetId]);
      },
    },
    {
      id: 'asset_delete',
      title: '删除素材引用',
      description: '从工程素材库删除素材引用。不会删除用户磁盘上的源文件。',
      capability: 'asset',
      parameters: objectSchema({ assetId: stringSchema() }, ['assetId']),
      policy: 'confirm',
      undoable: true,
      mutatesProject: true,
      execute: async (params) => {
        const assetId = textArg(params, 'assetId') ?? '';
        const asset = findAsset(assetId);
        if (!asset) return missing(assetId);
        const name = typeof asset.name === 'string' ? asset.name : assetId;
        await ctx.deleteAsset(assetId);
        return commandOk(`已删除素材引用：${name}`, undefined, [assetId]);
      },
    },
  ];
}

function trackCommands(ctx: EditingCommandContext): EditorCommand[] {
  const kindSchema = enumSchema(TRACK_KINDS);
  const missing = (id: string) => commandError('track_not_found', `轨道不存在：${id}`);
  return [
    {
      id: 'track_create',
      title: '创建轨道',
      description: '创建Overlay、屏幕元素、场景特效或音频轨道。',
      capability: 'timeline',
      parameters: objectSchema({ kind: kindSchema, name: stringSchema() }, ['kind']),
      undoable: true,
      mutatesProject: true,
      execute: (params) => {
        const track = ctx.createTrack(asTrackKind(params.kind));
        const name = nonBlankArg(params, 'name');
        if (name) track.name = name;
        ctx.commitDirectChange(`Created ${track.name}`);
        return commandOk(`已创建轨道：${textArg(params, 'name')?.trim() ? textArg(params, 'name') : track.name}`, { trackId: track.id }, [track.id]);
      },
    },
    {
      id: 'track_rename',
      title: '轨道改名',
      description: '修改指定轨道名称。',
      capability: 'timeline',
      parameters: objectSchema({ kind: kindSchema, trackId: stringSchema(), name: stringSchema() }, ['kind', 'trackId', 'name']),
      undoable: true,
      mutatesProject: true,
      execute: (params) => {
        const kind = asTrackKind(params.kind);
        const trackId = textArg(params, 'trackId') ?? '';
        if (!findTrackOfKind(ctx, kind, trackId)) return missing(trackId);
        const name = textArg(params, 'name') ?? '';
        ctx.renameTrack(kind, trackId, name);
        return commandOk(`轨道已改名：${name}`, undefined, [trackId]);
      },
    },
    {
      id: 'track_update_state',
      title: '修改轨道状态',
      description: '显隐或锁定指定轨道。',
      capability: 'timeline',
      parameters: objectSchema({ kind: kindSchema, trackId: stringSchema(), visible: booleanSchema(), locked: booleanSchema() }, ['kind', 'trackId']),
      undoable: true,
      mutatesProject: true,
      execute: (params) => {
        const kind = asTrackKind(params.kind);
        const trackId = textArg(params, 'trackId') ?? '';
        const track = findTrackOfKind(ctx, kind, trackId);
        if (!track) return missing(trackId);
        const visible = booleanArg(params, 'visible');
        if (visible !== undefined && visible !== track.visible) ctx.toggleTrackVisibility(kind, trackId);
        const locked = booleanArg(params, 'locked');
        if (locked !== undefined && locked !== track.locked) ctx.toggleTrackLock(kind, trackId);
        return commandOk(`轨道状态已更新：${track.name}`, undefined, [trackId]);
      },
    },
  ];
}

/** The clip of the arguments and its track, or the refusal for a missing clip or a locked track. */
function clipOrRefusal(ctx: EditingCommandContext, clipId: string) {
  const location = locateClip(ctx, clipId);
  if (!location) return { refusal: commandError('clip_not_found', missingClipMessage(clipId)) };
  if (location.track.locked) return { location, refusal: commandError('track_locked', lockedMessage(location.track)) };
  return { location };
}

function clipCommands(ctx: EditingCommandContext): EditorCommand[] {
  const select = (kind: string, id: string) => ctx.setSelection({ type: selectionTypeForClipKind(kind), id });
  const clipIdOnly = objectSchema({ clipId: stringSchema() }, ['clipId']);
  return [
    {
      id: 'clip_duplicate',
      title: '复制片段',
      description: '复制任意Overlay、屏幕、特效或音频片段。',
      capability: 'timeline',
      parameters: clipIdOnly,
      undoable: true,
      mutatesProject: true,
      execute: async (params) => {
        const clipId = textArg(params, 'clipId') ?? '';
        const { location, refusal } = clipOrRefusal(ctx, clipId);
        if (refusal || !location) return refusal;
        select(location.kind, clipId);
        await ctx.duplicateSelectedClip();
        return commandOk(`已复制片段：${location.clip.name}`, { clipId: ctx.getSelection()?.id }, [clipId]);
      },
    },
    {
      id: 'clip_split',
      title: '分割片段',
      description: '在指定时间分割Overlay或音频片段，并保持动画或音频源偏移连续。',
      capability: 'timeline',
      parameters: objectSchema({ clipId: stringSchema(), time: numberSchema(0) }, ['clipId', 'time']),
      undoable: true,
      mutatesProject: true,
      execute: async (params) => {
        const clipId = textArg(params, 'clipId') ?? '';
        const location = locateClip(ctx, clipId);
        if (!location) return commandError('clip_not_found', missingClipMessage(clipId));
        if (location.kind !== 'overlay' && location.kind !== 'audio') {
          return commandError('validation_failed', '当前只支持分割Overlay或音频片段');
        }
        if (location.track.locked) return commandError('track_locked', lockedMessage(location.track));
        const { clip } = location;
        const time = numberArg(params, 'time') ?? 0;
        const at = roundToTenth(time);
        const end = clip.start + clip.duration;
        if (time <= clip.start || time >= end || !canSplitAt(clip, at)) {
          return commandError('validation_failed', '分割时间必须位于片段内部');
        }
        select(location.kind, clipId);
        ctx.setCurrentTime(time);
        await ctx.splitSelectedClip();
        return commandOk(`已分割片段：${clip.name}`, undefined, [clipId]);
      },
    },
    {
      id: 'clip_delete',
      title: '删除片段',
      description: '删除指定片段，不删除它引用的外部素材文件。',
      capability: 'timeline',
      parameters: clipIdOnly,
      policy: 'direct',
      undoable: true,
      mutatesProject: true,
      execute: async (params) => {
        const clipId = textArg(params, 'clipId') ?? '';
        const { location, refusal } = clipOrRefusal(ctx, clipId);
        if (refusal || !location) return refusal;
        await ctx.deleteClip(location.kind, clipId);
        return commandOk(`已删除片段：${location.clip.name}`, undefined, [clipId]);
      },
    },
    {
      id: 'clip_move',
      title: '移动片段',
      description: '把片段移动到指定开始时间，并可跨同类型轨道移动。',
      capability: 'timeline',
      parameters: objectSchema({ clipId: stringSchema(), start: numberSchema(0), trackId: stringSchema() }, ['clipId', 'start']),
      undoable: true,
      mutatesProject: true,
      execute: (params) => {
        const clipId = textArg(params, 'clipId') ?? '';
        const location = locateClip(ctx, clipId);
        if (!location) return commandError('clip_not_found', missingClipMessage(clipId));
        // Moving stays within one kind, so the clip is handled by its shared fields.
        const clip: TimelineClip = location.clip;
        const track: TimelineTrack = location.track;
        const trackId = textArg(params, 'trackId');
        const target = trackId === undefined ? track : findTrackOfKind(ctx, location.kind, trackId);
        if (!target) return commandError('track_not_found', `轨道不存在：${trackId}`);
        if (target.locked) return commandError('track_locked', lockedMessage(target));
        if (track.locked) return commandError('track_locked', lockedMessage(track));
        const timelineDuration = ctx.getDuration();
        const start = roundToTenth(clamp(numberArg(params, 'start') ?? 0, 0, Math.max(0, timelineDuration - clip.duration)));
        if (overlapsOtherClip(target.clips, start, clip.duration, clip.id)) {
          return commandError('timeline_collision', collisionMessage(target));
        }
        if (target !== track) {
          track.clips.splice(track.clips.indexOf(clip), 1);
          clip.trackId = target.id;
          target.clips.push(clip);
        }
        clip.start = start;
        target.clips.sort((a, b) => a.start - b.start);
        ctx.commitDirectChange(`Moved ${clip.name}`);
        return commandOk(`已移动片段：${clip.name}`, undefined, [clipId]);
      },
    },
    {
      id: 'clip_trim',
      title: '裁剪片段',
      description: '修改片段开始时间和时长。音频可同时设置源偏移。',
      capability: 'timeline',
      parameters: objectSchema(
        { clipId: stringSchema(), start: numberSchema(0), duration: numberSchema(0.1), offset: numberSchema(0) },
        ['clipId', 'start', 'duration'],
      ),
      undoable: true,
      mutatesProject: true,
      execute: (params) => {
        const clipId = textArg(params, 'clipId') ?? '';
        const { location, refusal } = clipOrRefusal(ctx, clipId);
        if (refusal || !location) return refusal;
        const timelineDuration = ctx.getDuration();
        const start = roundToTenth(clamp(numberArg(params, 'start') ?? 0, 0, timelineDuration));
        const duration = roundToTenth(clamp(numberArg(params, 'duration') ?? 0.1, 0.1, Math.max(0.1, timelineDuration - start)));
        if (overlapsOtherClip(location.track.clips, start, duration, clipId)) {
          return commandError('timeline_collision', collisionMessage(location.track));
        }
        location.clip.start = start;
        location.clip.duration = duration;
        const offset = numberArg(params, 'offset');
        if (location.kind === 'audio' && offset !== undefined) location.clip.offset = Math.max(0, offset);
        ctx.commitDirectChange(`Trimmed ${location.clip.name}`);
        return commandOk(`已裁剪片段：${location.clip.name}`, undefined, [clipId]);
      },
    },
    {
      id: 'clip_update',
      title: '修改片段基础属性',
      description: '修改任意片段的名称和可见性。',
      capability: 'timeline',
      parameters: objectSchema({ clipId: stringSchema(), name: stringSchema(), visible: booleanSchema() }, ['clipId']),
      undoable: true,
      mutatesProject: true,
      execute: (params) => {
        const clipId = textArg(params, 'clipId') ?? '';
        const { location, refusal } = clipOrRefusal(ctx, clipId);
        if (refusal || !location) return refusal;
        const name = nonBlankArg(params, 'name');
        if (name) location.clip.name = name;
        const visible = booleanArg(params, 'visible');
        if (visible !== undefined) location.clip.visible = visible;
        ctx.commitDirectChange(`Updated ${location.clip.name}`);
        return commandOk(`已修改片段：${location.clip.name}`, undefined, [clipId]);
      },
    },
  ];
}

function onlineAudioCommands(ctx: EditingCommandContext): EditorCommand[] {
  const category = enumSchema(AUDIO_CATEGORIES);
  return [
    {
      id: 'online_audio_search',
      title: '搜索在线音频',
      description:
        '搜索开放授权的在线音频。category 必须区分 background-music（背景音乐）和 sound-effect（音效）；结果包含作者、授权和来源。',
      capability: 'audio',
      parameters: objectSchema({ query: stringSchema(), category }, ['query', 'category']),
      undoable: false,
      mutatesProject: false,
      execute: async (params) => {
        const page = await ctx.searchOnlineAudio(String(params.query), String(params.category));
        const items = Array.isArray(page.items) ? page.items : [];
        return commandOk(`找到 ${items.length} 个在线${audioKindLabel(params.category)}候选`, {
          ...page,
          items: items.slice(0, SEARCH_PAGE_ITEMS),
        });
      },
    },
    {
      id: 'online_audio_import',
      title: '下载在线音频',
      description:
        '下载开放授权背景音乐或音效到工程相对目录。背景音乐加入音轨时会自动使用一条专用轨道铺满整个工程：不足会拼接多首，超出部分会强制裁掉；音效按普通片段加入。',
      capability: 'audio',
      parameters: objectSchema({ query: stringSchema(), category, addToTrack: booleanSchema(), providerId: stringSchema() }, ['query', 'category']),
      undoable: true,
      mutatesProject: true,
      execute: async (params) => {
        const asset = await ctx.importOnlineAudio(
          String(params.query),
          String(params.category),
          params.addToTrack !== false,
          textArg(params, 'providerId'),
        );
        const source: Partial<AssetOnlineSource> = asset.onlineSource ?? {};
        return commandOk(
          `已导入在线${audioKindLabel(params.category)}：${String(asset.name ?? asset.id)}`,
          { assetId: asset.id, license: source.license, attribution: source.attribution, source: source.landingUrl },
          [asset.id],
        );
      },
    },
  ];
}

export function projectCommandGroups(ctx: EditingCommandContext) {
  const [assetRename, assetDelete] = assetCommands(ctx);
  const tracks = trackCommands(ctx);
  const clips = clipCommands(ctx);
  const [search, importAudio] = onlineAudioCommands(ctx);
  return { inspect: projectInspectCommand(ctx), assetRename, assetDelete, tracks, clips, search, importAudio };
}
