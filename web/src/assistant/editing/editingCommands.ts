// The editing command set: 29 commands over one editing context, in the order
// the registry offers them.
import type { EditorCommand } from '../registry/editorCommand';
import { enumSchema, numberSchema, objectSchema, stringSchema } from '../registry/jsonSchema';
import type { EditingCommandContext } from './editingContext';
import { elementCommandGroups } from './elementCommands';
import { keyframeSceneCommandGroups } from './keyframeSceneCommands';
import { projectCommandGroups } from './projectCommands';
import { studioEditingContext, type StudioEditingSources } from './studioEditingContext';

export const PRODUCTION_WORKFLOW_MISSING = 'The production workflow is not available yet';

/** The two production steps of the set; their workflow has not landed, so each refuses with a clear text. */
function productionStepCommands(): { narration: EditorCommand; music: EditorCommand } {
  const notYet = () => {
    throw new Error(PRODUCTION_WORKFLOW_MISSING);
  };
  return {
    narration: {
      id: 'production_build_narration',
      title: '原子化构建字幕与朗读',
      description:
        '在完整文案通过校验后，一次性重建唯一字幕轨和唯一朗读轨。系统自动拆分单行字幕并批量生成TTS；任意片段失败会恢复执行前状态。完整视频制作必须使用本命令，禁止逐个移动字幕或朗读片段对时。',
      capability: 'production',
      parameters: objectSchema({
        provider: enumSchema(['aliyun-cosyvoice', 'minimax-speech']),
        voice: stringSchema(),
        speed: numberSchema(0.5, 2),
        volume: numberSchema(0.1, 2),
        pitch: numberSchema(0.5, 1.5),
      }),
      policy: 'direct',
      undoable: true,
      mutatesProject: true,
      execute: notYet,
    },
    music: {
      id: 'production_add_background_music',
      title: '完成背景音乐铺设',
      description: '在字幕朗读、镜头和覆盖层完成后搜索并铺满背景音乐。短音乐自动拼接，最后一段严格裁到工程时长。',
      capability: 'production',
      parameters: objectSchema({ query: stringSchema(), providerId: stringSchema() }, ['query']),
      policy: 'direct',
      undoable: true,
      mutatesProject: true,
      execute: notYet,
    },
  };
}

export function editingCommands(ctx: EditingCommandContext): EditorCommand[] {
  const project = projectCommandGroups(ctx);
  const element = elementCommandGroups(ctx);
  const camera = keyframeSceneCommandGroups(ctx);
  const production = productionStepCommands();
  const [trackCreate, trackRename, trackUpdateState] = project.tracks;
  const [clipDuplicate, clipSplit, clipDelete, clipMove, clipTrim, clipUpdate] = project.clips;
  return [
    project.inspect,
    project.assetRename,
    project.assetDelete,
    trackCreate,
    trackRename,
    trackUpdateState,
    element.subtitleAddClips,
    production.narration,
    element.screenAddClip,
    clipDuplicate,
    clipSplit,
    clipDelete,
    clipMove,
    clipTrim,
    clipUpdate,
    element.overlayUpdateClip,
    element.screenUpdateClip,
    element.subtitleUpdate,
    element.subtitleGenerateNarration,
    project.search,
    project.importAudio,
    production.music,
    element.audioUpdateClip,
    element.effectUpdateClip,
    camera.updateKeyframe,
    camera.deleteKeyframe,
    camera.smoothTiming,
    camera.scene,
    camera.exportSettings,
  ];
}

/** Registers the editing set over the studio's controllers; answers the command ids. */
export function registerEditingCommands(deps: StudioEditingSources & { registry: { registerMany(commands: readonly EditorCommand[]): void } }) {
  const commands = editingCommands(studioEditingContext(deps));
  deps.registry.registerMany(commands);
  return { commandIds: commands.map((command) => command.id) };
}
