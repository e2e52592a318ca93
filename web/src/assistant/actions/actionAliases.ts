// The names an assistant action may be given: the 14 executable names and
// the aliases models tend to use for them.
import { ACTION_TOOL_NAMES, type ActionToolName } from './actionToolSchemas';
import { snakeWord } from './looseValues';

/** Every action tool but the two that only read or end a run. */
export type ExecutableAction = Exclude<ActionToolName, 'list_assets' | 'finish'>;

export const EXECUTABLE_ACTIONS: readonly ExecutableAction[] = ACTION_TOOL_NAMES.filter(
  (name): name is ExecutableAction => name !== 'list_assets' && name !== 'finish',
);

const ALIASES: Readonly<Record<ExecutableAction, readonly string[]>> = {
  set_duration: ['duration', 'set_project_duration'],
  set_playhead: ['playhead', 'seek'],
  clear_camera_keyframes: ['clear_camera', 'clear_keyframes'],
  add_camera_keyframe: ['camera_keyframe', 'add_keyframe', 'add_camera'],
  look_at_target_keyframe: ['look_at', 'look_at_target', 'add_look_at_keyframe', 'add_target_keyframe', 'target_camera_keyframe'],
  create_camera_move: ['camera_move', 'create_shot', 'cinematic_shot', 'shot'],
  create_geojson_asset: ['create_asset', 'create_geojson', 'add_geojson_asset', 'generate_geojson_asset'],
  import_datav_boundary: ['import_boundary', 'import_datav', 'import_administrative_boundary'],
  add_overlay_clip: ['add_overlay', 'add_clip', 'overlay_clip'],
  add_audio_clip: ['add_audio', 'audio_clip', 'add_music', 'add_bgm'],
  add_effect_clip: ['add_effect', 'scene_effect'],
  update_clip_style: ['style_clip', 'set_clip_style'],
  update_clip_animation: ['animate_clip', 'set_clip_animation'],
  follow_path_camera: ['follow_path', 'generate_follow_path_camera'],
};

const CANONICAL_BY_ALIAS: ReadonlyMap<string, ExecutableAction> = new Map(
  EXECUTABLE_ACTIONS.flatMap((action) => ALIASES[action].map((alias) => [alias, action] as const)),
);

export const isExecutableAction = (name: string): name is ExecutableAction => (EXECUTABLE_ACTIONS as readonly string[]).includes(name);

/** The canonical action a name means, or an empty text. */
export function resolveActionAlias(name: string): ExecutableAction | '' {
  const word = snakeWord(name);
  if (isExecutableAction(word)) return word;
  return CANONICAL_BY_ALIAS.get(word) ?? '';
}
