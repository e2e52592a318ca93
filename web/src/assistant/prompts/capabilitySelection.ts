// Which command capabilities a produce turn offers the model as tools: a base
// set by production stage, grown by the keywords of the user's request. The
// stage is read at every turn, so the offer widens as the production advances.
import type { EditorCapability } from '../registry/editorCommand';

/** The capabilities of free editing, offered whole once a production reaches editing. */
export const editingCapabilities: readonly EditorCapability[] = [
  'timeline',
  'camera',
  'overlay',
  'screen',
  'subtitle',
  'audio',
  'effect',
  'scene',
  'export',
];

const STAGE_CAPABILITIES: Record<string, readonly EditorCapability[]> = {
  brief: ['asset', 'camera'],
  storyboard: ['asset', 'camera'],
  assets: ['asset'],
  'waiting-user': ['asset'],
  editing: editingCapabilities,
  review: editingCapabilities,
  complete: editingCapabilities,
  failed: editingCapabilities,
};

/** Keyword patterns of the (lower-cased) request, in the order in which they are tried. */
const REQUEST_PATTERNS: readonly (readonly [RegExp, readonly EditorCapability[]])[] = [
  [/素材|导入|边界|geojson|gpx|kml|shp|asset/, ['asset']],
  [/镜头|相机|关键帧|camera|飞行|环绕|推近|拉远/, ['camera']],
  [/字幕|标题|文字|tts|朗读|旁白|配音|语音|subtitle|voice[- ]?over/, ['subtitle', 'screen', 'audio', 'timeline']],
  [/音频|音乐|配乐|背景音乐|音效|环境声|bgm|audio|sound effect|淡入|淡出/, ['audio', 'timeline']],
  [/分割|复制|移动|裁剪|轨道|时间轴|clip/, ['timeline']],
  [/点|线|面|区域|路线|样式|动画|overlay/, ['overlay']],
  [/图片|表格|图表|屏幕|screen/, ['screen']],
  [/雨|雪|夜景|特效|effect/, ['effect']],
  [/底图|影像|地形|地名|古地图|scene/, ['scene']],
  [/导出|分辨率|帧率|export/, ['export']],
];

/**
 * The capabilities whose tools a produce turn offers, in the order in which
 * they were first added. `stage` is the production's stage, or none when
 * there is no production.
 */
export function selectAiCapabilities(request: string, stage: string | null | undefined): EditorCapability[] {
  const chosen = new Set<EditorCapability>(['project', 'production']);
  const add = (capabilities: readonly EditorCapability[]) => capabilities.forEach((capability) => chosen.add(capability));
  add(stage ? (STAGE_CAPABILITIES[stage] ?? []) : STAGE_CAPABILITIES.brief);
  const text = request.toLowerCase();
  for (const [pattern, capabilities] of REQUEST_PATTERNS) if (pattern.test(text)) add(capabilities);
  return [...chosen];
}
