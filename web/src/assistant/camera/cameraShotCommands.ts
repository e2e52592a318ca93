// The three semantic-shot commands: create a shot (replacing one with the same
// id), delete a shot with the keyframes it owns, and inspect shots with their
// analysis.
import type { CameraKeyframe } from '../../model/keyframes';
import type { CameraShot } from '../../model/project/projectTypes';
import { commandError, commandOk, type EditorCommand } from '../registry/editorCommand';
import { enumSchema, numberSchema, objectSchema, stringSchema, type JsonSchema } from '../registry/jsonSchema';
import {
  PITCH_STYLES,
  SAFE_AREAS,
  SHOT_FRAMINGS,
  SHOT_TRANSITIONS,
  SHOT_TYPES,
  solveCameraShot,
  type CameraIntent,
  type GeographicTarget,
  type RouteFollowBuilder,
} from './cameraShots';
import type { SpatialAssetRecord } from './geoMaths';
import type { LookAtSolver } from './lookAtSolver';

export interface CameraShotCommandDeps {
  assets: SpatialAssetRecord[];
  cameraShots: CameraShot[];
  keyframes: CameraKeyframe[];
  /** The active canvas aspect id, such as "16:9". */
  getAspectRatio(): string;
  getTimelineDuration(): number;
  solveLookAtCameraFrame: LookAtSolver;
  sortKeyframes(): void;
  buildRouteFollowKeyframes?: RouteFollowBuilder;
  /** Re-renders the views and records the change (one step outside a transaction). */
  commitDirectChange?(label: string): void;
  createId?(): string;
}

export const cameraIntentSchema: JsonSchema = objectSchema(
  {
    type: enumSchema(SHOT_TYPES),
    framing: enumSchema(SHOT_FRAMINGS),
    heightMeters: {
      ...numberSchema(100, 30_000_000),
      description: '相机到目标的期望距离，单位米；提供后覆盖按景别自动估算的距离。',
    },
    direction: numberSchema(-360, 720),
    pitchStyle: enumSchema(PITCH_STYLES),
    safeArea: enumSchema(SAFE_AREAS),
    transition: enumSchema(SHOT_TRANSITIONS),
    hold: numberSchema(0, 3600),
  },
  ['type', 'framing'],
);

export const geographicTargetSchema: JsonSchema = {
  type: 'object',
  properties: { name: stringSchema(), assetId: stringSchema(), lon: numberSchema(), lat: numberSchema() },
  required: ['name'],
};

const SHOT_UNSOLVABLE = '无法解析镜头目标或计算相机位置';

export function cameraShotCommands(deps: CameraShotCommandDeps): EditorCommand[] {
  const removeKeyframes = (ids: readonly string[]) => {
    for (let i = deps.keyframes.length - 1; i >= 0; i -= 1) if (ids.includes(deps.keyframes[i].id)) deps.keyframes.splice(i, 1);
  };
  return [
    {
      id: 'camera_create_shot',
      title: '创建语义镜头',
      description: '根据地理目标、景别、画幅和字幕安全区确定性生成完整镜头。优先使用它，而不是手写相机经纬度。',
      capability: 'camera',
      parameters: objectSchema(
        {
          id: stringSchema(),
          storyboardShotId: stringSchema(),
          name: stringSchema(),
          start: numberSchema(0),
          duration: numberSchema(0.5),
          targets: { type: 'array', minItems: 1, items: geographicTargetSchema },
          intent: cameraIntentSchema,
        },
        ['name', 'start', 'duration', 'targets', 'intent'],
      ),
      undoable: true,
      mutatesProject: true,
      execute: (params) => {
        const solved = solveCameraShot(
          {
            id: typeof params.id === 'string' ? params.id : undefined,
            storyboardShotId: typeof params.storyboardShotId === 'string' ? params.storyboardShotId : undefined,
            name: String(params.name),
            start: Number(params.start),
            duration: Number(params.duration),
            targets: params.targets as GeographicTarget[],
            intent: params.intent as CameraIntent,
          },
          {
            assets: deps.assets,
            aspectRatio: deps.getAspectRatio(),
            timelineDuration: deps.getTimelineDuration(),
            solveLookAtCameraFrame: deps.solveLookAtCameraFrame,
            buildRouteFollowKeyframes: deps.buildRouteFollowKeyframes,
            createId: deps.createId,
          },
        );
        if (!solved) return commandError('validation_failed', SHOT_UNSOLVABLE);
        const { shot, frames } = solved;
        const existing = deps.cameraShots.findIndex((candidate) => candidate.id === shot.id);
        if (existing >= 0) {
          removeKeyframes(deps.cameraShots[existing].keyframeIds);
          deps.cameraShots.splice(existing, 1);
        }
        deps.cameraShots.push(shot);
        deps.keyframes.push(...frames);
        deps.cameraShots.sort((a, b) => a.start - b.start);
        deps.sortKeyframes();
        deps.commitDirectChange?.(`Created camera shot ${shot.name}`);
        return commandOk(
          `已创建镜头：${shot.name}`,
          { shot: structuredClone(shot), keyframes: structuredClone(frames), analysis: structuredClone(shot.analysis) },
          [shot.id, ...shot.keyframeIds],
          [...shot.analysis.warnings],
        );
      },
    },
    {
      id: 'camera_delete_shot',
      title: '删除镜头',
      description: '删除一个语义镜头及其生成的全部相机关键帧。',
      capability: 'camera',
      parameters: objectSchema({ shotId: stringSchema() }, ['shotId']),
      policy: 'direct',
      undoable: true,
      mutatesProject: true,
      execute: (params) => {
        const shotId = String(params.shotId);
        const index = deps.cameraShots.findIndex((candidate) => candidate.id === shotId);
        if (index < 0) return commandError('validation_failed', `镜头不存在：${shotId}`);
        const [shot] = deps.cameraShots.splice(index, 1);
        removeKeyframes(shot.keyframeIds);
        deps.commitDirectChange?.(`Deleted camera shot ${shot.name}`);
        return commandOk(`已删除镜头：${shot.name}`, undefined, [shot.id, ...shot.keyframeIds]);
      },
    },
    {
      id: 'camera_inspect_shots',
      title: '检查镜头',
      description: '读取语义镜头、关键帧和数学质量分析，不使用截图或多模态模型。',
      capability: 'camera',
      parameters: objectSchema({ shotId: stringSchema() }),
      undoable: false,
      mutatesProject: false,
      execute: (params) => {
        const shots = typeof params.shotId === 'string' ? deps.cameraShots.filter((shot) => shot.id === params.shotId) : deps.cameraShots;
        const owned = new Set(shots.flatMap((shot) => shot.keyframeIds));
        const keyframes = shots.length === 0 ? deps.keyframes : deps.keyframes.filter((key) => owned.has(key.id));
        return commandOk('镜头检查完成', { shots: structuredClone(shots), keyframes: structuredClone(keyframes) });
      },
    },
  ];
}

/** Registers the three shot commands; answers their ids. */
export function registerCameraShotCommands(deps: CameraShotCommandDeps & { registry: { registerMany(commands: readonly EditorCommand[]): void } }) {
  const commands = cameraShotCommands(deps);
  deps.registry.registerMany(commands);
  return { commandIds: commands.map((command) => command.id) };
}
