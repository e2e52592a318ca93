// The assistant facade: what the shell and the composition root reach of the
// assistant (clearing its session, the project context) and of the AI camera
// tools and asset resolution that the action tools use.
import type { AssetKindFilter } from '../assetResolution';
import type { CameraTools } from '../camera/cameraTools';
import type { AiAssistantController } from './aiAssistantController';

export interface AiPanelDeps {
  assistant: Pick<AiAssistantController, 'clearAiAgentSession' | 'stopAiRun'>;
  cameraTools: Pick<CameraTools, 'createAiCameraKeyframe' | 'createLookAtTargetKeyframe' | 'createAiCameraMove'>;
  /** The action tools' asset resolution: an asset id for an id or a name, or "" when none matches. */
  resolveAsset(assetId: string | undefined, assetName: string | undefined, kind: AssetKindFilter): string;
  /** The assistant's description of the project as it is now. */
  createProjectContext(): unknown;
}

export function aiPanelController(deps: AiPanelDeps) {
  const camera = deps.cameraTools;
  return {
    clearAiAgentSession: () => deps.assistant.clearAiAgentSession(),
    /** Stops a running request; settles once a produce run has rolled back (before another project opens). */
    stopAiRun: () => deps.assistant.stopAiRun(),
    createAiProjectContext: () => deps.createProjectContext(),
    createAiCameraKeyframe: camera.createAiCameraKeyframe,
    createLookAtTargetKeyframe: camera.createLookAtTargetKeyframe,
    createAiCameraMove: camera.createAiCameraMove,
    resolveAiAssetId: (assetId?: string, assetName?: string, kind: AssetKindFilter = 'spatial') => deps.resolveAsset(assetId, assetName, kind),
  };
}

export type AiPanelController = ReturnType<typeof aiPanelController>;
