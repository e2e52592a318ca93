// Stand-ins for the assistant's neighbours that are being built beside the
// loop (prompts and project context, the process log).
// Each goes away when the real one is wired into the assembly.
import type { AiProcessLog } from './agentTypes';

export const PENDING_AGENT_PROMPT = '你是 Vistaroam 内置的地理视频制作智能体。使用可用命令完成工作，完成后调用 finish。';
export const PENDING_DESIGN_PROMPT = '你是 Vistaroam 的地理视频创意导演和分镜策划。输出格式使用 markdown。';

/** Until the process log lands, a run's records are dropped. */
export const pendingProcessLog = (): AiProcessLog => ({ write: () => Promise.resolve(), flush: () => Promise.resolve() });

/** A short description of the project until the assistant's full project context lands. */
export function pendingProjectContext(lists: {
  assets: readonly { id: string; name?: unknown; kind?: unknown }[];
  keyframes: readonly unknown[];
  cameraShots: readonly unknown[];
}, production: unknown): Record<string, unknown> {
  return {
    assets: lists.assets.map((asset) => ({ id: asset.id, name: asset.name, kind: asset.kind })),
    keyframeCount: lists.keyframes.length,
    cameraShotCount: lists.cameraShots.length,
    production: production ?? null,
  };
}
