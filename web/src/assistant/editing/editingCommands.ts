// The editing command set: 29 commands over one editing context, in the order
// the registry offers them.
import type { EditorCommand } from '../registry/editorCommand';
import { backgroundMusicCommand } from '../production/backgroundMusic';
import { narrationBuildCommand } from '../production/narrationBuild';
import type { EditingCommandContext } from './editingContext';
import { elementCommandGroups } from './elementCommands';
import { keyframeSceneCommandGroups } from './keyframeSceneCommands';
import { projectCommandGroups } from './projectCommands';
import { studioEditingContext, type StudioEditingSources } from './studioEditingContext';

export function editingCommands(ctx: EditingCommandContext): EditorCommand[] {
  const project = projectCommandGroups(ctx);
  const element = elementCommandGroups(ctx);
  const camera = keyframeSceneCommandGroups(ctx);
  const production = { narration: narrationBuildCommand(ctx), music: backgroundMusicCommand(ctx) };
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
