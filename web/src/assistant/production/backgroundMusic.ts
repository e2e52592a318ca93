// The last timeline step of a production: background music searched online and
// laid from the start to the end of the project on the music track.
import type { EditingCommandContext } from '../editing/editingContext';
import { commandError, commandOk, type EditorCommand } from '../registry/editorCommand';
import { objectSchema, stringSchema } from '../registry/jsonSchema';
import { productionCommand } from './productionCommands';
import { nextProductionRevision, readProductionState, type ProductionState } from './productionState';

export type BackgroundMusicContext = Pick<EditingCommandContext, 'importOnlineAudio' | 'getProduction' | 'setProduction'> & { now?(): Date };

export function backgroundMusicCommand(ctx: BackgroundMusicContext): EditorCommand {
  return productionCommand(
    'production_add_background_music',
    '完成背景音乐铺设',
    '在字幕朗读、镜头和覆盖层完成后搜索并铺满背景音乐。短音乐自动拼接，最后一段严格裁到工程时长。',
    objectSchema({ query: stringSchema(), providerId: stringSchema() }, ['query']),
    async (params) => {
      const state = readProductionState(ctx.getProduction());
      if (!state?.visualRevision) return commandError('validation_failed', '请先根据朗读时间轴完成视觉镜头和覆盖层');
      // A failed search, download or fitting throws; the registry reports it and the production stays as it was.
      const asset = await ctx.importOnlineAudio(String(params.query), 'background-music', true, typeof params.providerId === 'string' ? params.providerId : undefined);
      const musicRevision = `${state.visualRevision}:${asset.id}`;
      const { review: _review, ...kept } = nextProductionRevision(state, state.stage, ctx);
      const next: ProductionState = { ...kept, musicRevision, workflowPhase: 'music' };
      ctx.setProduction(next);
      return commandOk(`背景音乐已按工程时长铺设：${asset.name}`, { assetId: asset.id, musicRevision }, [asset.id]);
    },
  );
}
