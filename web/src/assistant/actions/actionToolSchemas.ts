// The assistant's 16 forgiving action tools, as function tools for the model.
// Their parameter objects are open: members beyond the declared ones pass, so
// the executor can read the synonyms models tend to use.
import { OVERLAY_MARKERS } from '../../model/timeline/overlayCatalogue';
import { LABEL_MODES, OVERLAY_ANIMATION_PRESET_IDS, OVERLAY_EFFECTS, OVERLAY_LINE_PATTERNS, ROUTE_MARKER_MODES } from '../../model/overlayPatches';
import type { JsonSchema } from '../registry/jsonSchema';

export interface ActionToolSchema {
  type: 'function';
  function: {
    name: ActionToolName;
    description: string;
    parameters: { type: 'object'; properties: Record<string, JsonSchema>; required: string[]; additionalProperties: true };
  };
}

const str = (description?: string): JsonSchema => ({ type: 'string', ...(description ? { description } : {}) });
const num = (description?: string): JsonSchema => ({ type: 'number', ...(description ? { description } : {}) });
const bool = (description?: string): JsonSchema => ({ type: 'boolean', ...(description ? { description } : {}) });
const oneOf = (values: readonly string[], description?: string): JsonSchema => ({ type: 'string', enum: values, ...(description ? { description } : {}) });

export const overlayStyleProperties: Record<string, JsonSchema> = {
  stroke: str('CSS color'),
  fill: str('CSS color'),
  width: num(),
  opacity: num(),
  strokeOpacity: num('0-100, line/border/point symbol opacity'),
  fillOpacity: num('0-100, polygon fill opacity. Use 0 for transparent fill with border only.'),
  linePattern: oneOf(OVERLAY_LINE_PATTERNS),
  lineSecondaryColor: str('Secondary CSS color used by road, railway and double-line patterns'),
  lineShadow: bool(),
  lineShadowColor: str(),
  lineShadowOpacity: num('0-100'),
  lineShadowSize: num('0-30'),
  marker: oneOf(OVERLAY_MARKERS),
  routeMarker: {
    type: 'object',
    properties: { mode: oneOf(ROUTE_MARKER_MODES), assetId: str(), scale: num(), headingOffset: num() },
  },
  effect: oneOf(OVERLAY_EFFECTS),
};

export const overlayAnimationProperties: Record<string, JsonSchema> = {
  preset: oneOf(OVERLAY_ANIMATION_PRESET_IDS),
  speed: num(),
  intensity: num(),
};

const style: JsonSchema = { type: 'object', properties: overlayStyleProperties };
const animation: JsonSchema = { type: 'object', properties: overlayAnimationProperties };
const easing = oneOf(['linear', 'easeInOutCubic']);
const hold = num('到达该关键帧后停留多少秒，用于讲解暂停');
const transition = oneOf(['smooth', 'flyTo', 'cut'], '进入该关键帧的转场方式');
const clipPlacement = { assetId: str(), assetName: str(), start: num(), duration: num(), trackId: str(), name: str() };
const label = { labelMode: oneOf(LABEL_MODES), labelField: str(), labelText: str() };

function tool(name: ActionToolName, description: string, properties: Record<string, JsonSchema> = {}, required: string[] = []): ActionToolSchema {
  return { type: 'function', function: { name, description, parameters: { type: 'object', properties, required, additionalProperties: true } } };
}

export const ACTION_TOOL_NAMES = [
  'list_assets',
  'set_duration',
  'set_playhead',
  'clear_camera_keyframes',
  'add_camera_keyframe',
  'look_at_target_keyframe',
  'create_camera_move',
  'create_geojson_asset',
  'import_datav_boundary',
  'add_overlay_clip',
  'add_audio_clip',
  'add_effect_clip',
  'update_clip_style',
  'update_clip_animation',
  'follow_path_camera',
  'finish',
] as const;

export type ActionToolName = (typeof ACTION_TOOL_NAMES)[number];

export const actionToolSchemas: readonly ActionToolSchema[] = [
  tool('list_assets', '查看当前项目素材库、轨道、关键帧、时长和当前相机状态。必须首先调用。'),
  tool('set_duration', '设置项目基础视频时长，单位秒。', { seconds: num() }, ['seconds']),
  tool('set_playhead', '移动时间滑杆。', { time: num() }, ['time']),
  tool('clear_camera_keyframes', '清空现有相机关键帧。'),
  tool(
    'add_camera_keyframe',
    '低层相机关键帧工具。lon/lat 表示相机所在位置，不是目标点。只有明确知道相机位置和朝向时才用；通常优先用 look_at_target_keyframe。',
    { time: num(), name: str(), lon: num(), lat: num(), height: num(), heading: num(), pitch: num(), roll: num(), easing, hold, transition },
    ['time'],
  ),
  tool(
    'look_at_target_keyframe',
    '推荐的镜头关键帧工具。输入目标点或素材，软件自动计算相机位置和朝向，让目标位于画面中心。',
    {
      time: num(),
      name: str(),
      targetLon: num('目标经度，不是相机经度'),
      targetLat: num('目标纬度，不是相机纬度'),
      assetId: str('指定素材，让镜头看向素材中心'),
      assetName: str(),
      distance: num('镜头到目标距离，米。省略时按素材范围自动估算'),
      bearing: num('相机从目标的哪个方向看，0 北、90 东、180 南、270 西'),
      pitch: num('俯仰角，建议 -45 到 -65'),
      easing,
      hold,
      transition,
    },
    ['time'],
  ),
  tool(
    'create_camera_move',
    '推荐的 AI 镜头工具。输入镜头类型和目标点/素材，软件自动生成一段稳定、居中、丝滑的相机关键帧。',
    {
      move: oneOf(
        ['establish', 'push_in', 'pull_out', 'orbit', 'fly_over', 'reveal'],
        'establish 全景开场, push_in 推近, pull_out 拉远, orbit 环绕, fly_over 飞越, reveal 揭示',
      ),
      start: num(),
      duration: num(),
      name: str(),
      targetLon: num(),
      targetLat: num(),
      assetId: str(),
      assetName: str(),
      scale: oneOf(['near', 'medium', 'wide']),
      heightMeters: num('相机取景高度/距离，单位米。优先使用此参数，让模型根据地理范围自行估算合理高度；scale 仅作为兼容回退。'),
      direction: num('主要观看方位，0 北、90 东、180 南、270 西'),
      clearExisting: bool('是否先清空已有相机关键帧，通常首个镜头设为 true，后续补镜头设为 false'),
      hold: num('镜头到达目标后停留多少秒。站点讲解默认 2-5 秒'),
      transition: oneOf(['smooth', 'flyTo', 'cut'], '进入该镜头的转场方式。站点跳转可用 flyTo 或 cut'),
    },
    ['move'],
  ),
  tool(
    'create_geojson_asset',
    '创建一个 GeoJSON 点/线/面素材，并可直接加入 Overlay 轨道。',
    { name: str(), geojson: { type: 'object' }, addToTimeline: bool(), start: num(), duration: num(), style, animation, ...label },
    ['geojson'],
  ),
  tool(
    'import_datav_boundary',
    '从 Aliyun DataV 下载中国行政边界。只有明确知道 adcode 时使用。',
    { adcode: str(), name: str(), addToTimeline: bool(), start: num(), duration: num(), style, animation, ...label },
    ['adcode'],
  ),
  tool('add_overlay_clip', '把素材库素材加入 Overlay 轨道。', {
    ...clipPlacement,
    style,
    animation,
    ...label,
  }),
  tool('add_audio_clip', '把音频素材加入 Audio 轨道。只用于 mp3/wav/m4a/aac/flac/ogg 等 audio 素材，不要用于 GeoJSON。', {
    ...clipPlacement,
    offset: num('从音频源的第几秒开始'),
    volume: num('0 到 2'),
    fadeIn: num(),
    fadeOut: num(),
  }),
  tool('add_effect_clip', '添加场景特效 clip。', { effect: oneOf(['rain', 'snow', 'night']), start: num(), duration: num(), intensity: num(), name: str() }, ['effect']),
  tool('update_clip_style', '修改 Overlay clip 的样式和文字标注来源。', { clipId: str(), clipName: str(), style, ...label }),
  tool('update_clip_animation', '修改 Overlay clip 的动画。', { clipId: str(), clipName: str(), animation }),
  tool('follow_path_camera', '根据线/Gpx 路径 clip 自动生成平滑跟随镜头。', { clipId: str(), clipName: str() }),
  tool('finish', '结束本次自动制作。', { summary: str() }, ['summary']),
];
