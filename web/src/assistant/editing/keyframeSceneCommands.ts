// The editing commands for camera keyframes, the globe's scene settings and
// the export settings.
import { IMAGERY_SOURCE_IDS } from '../../scene/globe/sceneSources';
import { TERRAIN_SOURCE_IDS } from '../../scene/globe/terrainServiceSettings';
import { withModelPaths } from '../modelPaths';
import { commandError, commandOk, type EditorCommand } from '../registry/editorCommand';
import { booleanSchema, enumSchema, numberSchema, objectSchema, stringSchema } from '../registry/jsonSchema';
import { nonBlankArg, numberArg, textArg, SCENE_SETTING_KEYS, type EditingCommandContext, type SceneSettingKey } from './editingContext';

/** The largest side of an exported frame, in pixels. */
export const EXPORT_MAX_SIDE = 7680;
/** The smallest side of an exported frame, in pixels. */
export const EXPORT_MIN_SIDE = 16;
export const EXPORT_RESOLUTION_REFUSAL = `导出分辨率必须写成“宽x高”，宽和高为 ${EXPORT_MIN_SIDE} 到 ${EXPORT_MAX_SIDE} 之间的整数`;

/** Whether a text is a resolution "WxH" whose sides are whole pixels within the export limits. */
export function isExportResolution(value: string): boolean {
  const match = /^(\d{1,5})x(\d{1,5})$/.exec(value);
  if (!match) return false;
  return [match[1], match[2]].every((side) => Number(side) >= EXPORT_MIN_SIDE && Number(side) <= EXPORT_MAX_SIDE);
}

const KEYFRAME_NUMBERS = ['time', 'lon', 'lat', 'height', 'heading', 'pitch', 'roll', 'hold'] as const;
const missingKeyframe = (id: string) => commandError('validation_failed', `关键帧不存在：${id}`);

function sortByTime(ctx: EditingCommandContext): void {
  ctx.keyframes.sort((a, b) => a.time - b.time);
}

function cameraKeyframeCommands(ctx: EditingCommandContext): EditorCommand[] {
  const n = numberSchema;
  return [
    {
      id: 'camera_update_keyframe',
      title: '修改相机关键帧',
      description: '精修已有相机关键帧的时间、位置、姿态、停留和转场。通常应先使用语义镜头工具。',
      capability: 'camera',
      parameters: objectSchema(
        {
          keyframeId: stringSchema(),
          name: stringSchema(),
          time: n(0),
          lon: n(-180, 180),
          lat: n(-85, 85),
          height: n(20, 50_000_000),
          heading: n(-720, 720),
          pitch: n(-89, 10),
          roll: n(-180, 180),
          easing: enumSchema(['linear', 'easeInOutCubic']),
          hold: n(0, 3600),
          transition: enumSchema(['smooth', 'flyTo', 'cut']),
        },
        ['keyframeId'],
      ),
      undoable: true,
      mutatesProject: true,
      execute: (params) => {
        const keyframeId = textArg(params, 'keyframeId') ?? '';
        const key = ctx.keyframes.find((candidate) => candidate.id === keyframeId);
        if (!key) return missingKeyframe(keyframeId);
        for (const field of KEYFRAME_NUMBERS) {
          const value = numberArg(params, field);
          if (value !== undefined) key[field] = value;
        }
        key.name = nonBlankArg(params, 'name') ?? key.name;
        if (params.easing === 'linear' || params.easing === 'easeInOutCubic') key.easing = params.easing;
        if (params.transition === 'smooth' || params.transition === 'flyTo' || params.transition === 'cut') key.transition = params.transition;
        sortByTime(ctx);
        const shot = ctx.cameraShots.find((candidate) => candidate.keyframeIds.includes(keyframeId));
        if (shot) {
          const owned = ctx.keyframes.filter((candidate) => shot.keyframeIds.includes(candidate.id));
          const start = Math.min(...owned.map((candidate) => candidate.time));
          const end = Math.max(...owned.map((candidate) => candidate.time + candidate.hold));
          shot.start = start;
          shot.duration = Math.max(0.1, end - start);
          delete shot.analysis;
        }
        ctx.commitDirectChange(`Updated camera keyframe ${key.name}`);
        return commandOk(`关键帧已修改：${key.name}`, undefined, [key.id]);
      },
    },
    {
      id: 'camera_delete_keyframe',
      title: '删除相机关键帧',
      description: '删除指定相机关键帧并解除它与语义镜头的关联。',
      capability: 'camera',
      parameters: objectSchema({ keyframeId: stringSchema() }, ['keyframeId']),
      undoable: true,
      mutatesProject: true,
      execute: (params) => {
        const keyframeId = textArg(params, 'keyframeId') ?? '';
        const index = ctx.keyframes.findIndex((candidate) => candidate.id === keyframeId);
        if (index < 0) return missingKeyframe(keyframeId);
        const [key] = ctx.keyframes.splice(index, 1);
        for (const shot of ctx.cameraShots) {
          shot.keyframeIds = shot.keyframeIds.filter((id) => id !== keyframeId);
          delete shot.analysis;
        }
        // A selection of the removed keyframe would name nothing.
        const selection = ctx.getSelection();
        if (selection?.type === 'camera-keyframe' && selection.id === keyframeId) ctx.setSelection(null);
        ctx.commitDirectChange(`Deleted camera keyframe ${key.name}`);
        return commandOk(`关键帧已删除：${key.name}`, undefined, [key.id]);
      },
    },
    {
      id: 'camera_smooth_timing',
      title: '平滑相机时间',
      description: '自动均匀排列全部相机关键帧时间并应用平滑过渡。',
      capability: 'camera',
      parameters: objectSchema({}),
      undoable: true,
      mutatesProject: true,
      execute: () => {
        if (ctx.keyframes.length < 2) return commandError('validation_failed', '至少需要两个相机关键帧');
        ctx.smoothCameraPath();
        return commandOk('相机时间已经平滑', undefined, ctx.keyframes.map((key) => key.id));
      },
    },
  ];
}

function sceneUpdateSettings(ctx: EditingCommandContext): EditorCommand {
  const n = numberSchema;
  const b = booleanSchema;
  return {
    id: 'scene_update_settings',
    title: '修改地球场景设置',
    description: '修改影像源、饱和度、地图风格、地形、地形夸张、地名、大气和矢量地名。服务Token不会暴露给AI。',
    capability: 'scene',
    parameters: objectSchema({
      imagerySource: enumSchema(IMAGERY_SOURCE_IDS),
      imagerySaturation: n(0, 300),
      mapStyle: enumSchema(['default', 'antique']),
      terrainEnabled: b(),
      terrainSource: enumSchema(TERRAIN_SOURCE_IDS),
      terrainExaggeration: n(0, 10),
      placeLabelsEnabled: b(),
      placeLabelsSource: enumSchema(['arcgis-boundaries-places', 'geovisearth-imagery-labels']),
      atmosphereEnabled: b(),
      vectorPlaceLabelsEnabled: b(),
      vectorPlaceLabelSize: n(0.25, 4),
    }),
    undoable: true,
    mutatesProject: true,
    execute: async (params) => {
      for (const [key, value] of Object.entries(params)) {
        const known = SCENE_SETTING_KEYS.find((candidate) => candidate === key);
        if (known) await ctx.applySceneSetting(known satisfies SceneSettingKey, value);
      }
      return commandOk('场景设置已更新', ctx.getSceneSettings());
    },
  };
}

function exportUpdateSettings(ctx: EditingCommandContext): EditorCommand {
  return {
    id: 'export_update_settings',
    title: '修改导出设置',
    description: '修改导出分辨率、帧率、格式和序列帧格式。只修改设置，不立即开始导出。',
    capability: 'export',
    parameters: objectSchema({
      resolution: stringSchema(),
      fps: { type: 'number', enum: [24, 30, 60] },
      format: enumSchema(['mp4-h264', 'webm-vp9', 'png-sequence', 'prores-422']),
      frameFormat: enumSchema(['jpeg', 'png']),
    }),
    undoable: true,
    mutatesProject: true,
    execute: (params) => {
      const resolution = textArg(params, 'resolution');
      if (resolution !== undefined && !isExportResolution(resolution)) return commandError('validation_failed', EXPORT_RESOLUTION_REFUSAL);
      const patch = {
        ...(resolution !== undefined ? { resolution } : {}),
        ...(typeof params.fps === 'number' ? { fps: params.fps } : {}),
        ...(typeof params.format === 'string' ? { format: params.format } : {}),
        ...(typeof params.frameFormat === 'string' ? { frameFormat: params.frameFormat } : {}),
      };
      ctx.setExportSettings(patch);
      ctx.commitDirectChange('Export settings changed');
      return commandOk('导出设置已更新', withModelPaths(ctx.getExportSettings(), ctx.getProjectPath()));
    },
  };
}

export function keyframeSceneCommandGroups(ctx: EditingCommandContext) {
  const [updateKeyframe, deleteKeyframe, smoothTiming] = cameraKeyframeCommands(ctx);
  return { updateKeyframe, deleteKeyframe, smoothTiming, scene: sceneUpdateSettings(ctx), exportSettings: exportUpdateSettings(ctx) };
}
