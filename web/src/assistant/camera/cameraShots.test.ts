import { describe, expect, it } from 'vitest';
import { editorCommandRegistry } from '../registry/editorCommandRegistry';
import type { CameraKeyframe } from '../../model/keyframes';
import type { CameraShot } from '../../model/project/projectTypes';
import { cameraShotCommands } from './cameraShotCommands';
import { analyzeShot, framingDistance, normalizeCameraIntent, resolveShotTarget, solveCameraShot, type CameraShotRequest } from './cameraShots';
import type { LookAtSolver } from './lookAtSolver';

/** A solver that answers the camera at the target with the asked heading and pitch, and records each call. */
function recordingSolver() {
  const calls: [number, number, number][] = [];
  const solve: LookAtSolver = (lon, lat, distance, bearing, pitch) => {
    calls.push([Math.round(distance), bearing, pitch]);
    return { lon, lat, height: distance, heading: bearing, pitch };
  };
  return { calls, solve };
}

const point = { name: 'Harbour', lon: 120, lat: 30 };
let sequence = 0;
const ids = () => `id-${++sequence}`;

function solve(request: Partial<CameraShotRequest>, options: { aspect?: string; total?: number } = {}) {
  const solver = recordingSolver();
  const solved = solveCameraShot(
    { name: 'Shot', start: 0, duration: 6, targets: [point], intent: { type: 'establish', framing: 'full' }, ...request },
    { assets: [], aspectRatio: options.aspect ?? '16:9', timelineDuration: options.total ?? 30, solveLookAtCameraFrame: solver.solve, createId: ids },
  );
  return { solved, calls: solver.calls };
}

describe('solving a semantic shot', () => {
  it('frames a point target at 125 km and places the establish poses', () => {
    const { solved, calls } = solve({});
    expect(solved?.target.radiusMeters).toBe(50_000);
    expect(framingDistance(50_000, 'full', '16:9')).toBe(125_000);
    expect(calls).toEqual([
      [147_500, 315, -56],
      [125_000, 315, -56],
      [120_000, 321, -56],
    ]);
    expect(solved?.frames.map((frame) => [frame.name, frame.time, frame.easing, frame.transition])).toEqual([
      ['Shot 1', 0, 'linear', 'smooth'],
      ['Shot 2', 3, 'linear', 'smooth'],
      ['Shot 3', 6, 'linear', 'smooth'],
    ]);
  });

  it.each([
    ['9:16', 125_000 * (16 / 9)],
    ['fit', 125_000],
    ['odd', 125_000],
    ['1:4', 250_000],
  ])('aspect %s scales the distance', (aspect, distance) => {
    expect(framingDistance(50_000, 'full', aspect)).toBeCloseTo(distance, 6);
  });

  it('spends the hold on the last pose and never less than 0.5 s on the movement', () => {
    const held = solve({ intent: { type: 'establish', framing: 'full', hold: 2, transition: 'cut' } }).solved;
    expect(held?.frames.map((frame) => [frame.time, frame.hold, frame.transition])).toEqual([
      [0, 0, 'cut'],
      [2, 0, 'smooth'],
      [4, 2, 'smooth'],
    ]);
    const long = solve({ intent: { type: 'establish', framing: 'full', hold: 10 } }).solved;
    expect(long?.frames.map((frame) => [frame.time, frame.hold])).toEqual([
      [0, 0],
      [0.3, 0],
      [0.5, 5.5],
    ]);
  });

  it('clamps a start beyond the timeline to its end with 0.5 s', () => {
    expect(solve({ start: 50 }, { total: 12 }).solved?.shot).toMatchObject({ start: 12, duration: 0.5 });
  });

  it('resolves assets by id or name, and an unknown id falls back to the target point', () => {
    const square = (lon: number) => JSON.stringify({ type: 'Polygon', coordinates: [[[lon, 0], [lon + 1, 0], [lon + 1, 1], [lon, 1], [lon, 0]]] });
    const assets = [
      { id: 'a', name: 'Harbour east', sourceText: square(10) },
      { id: 'b', name: 'Harbour west', sourceText: square(20) },
    ];
    const byName = resolveShotTarget([{ name: 'harbour' }], assets);
    expect(byName).toMatchObject({ lon: 10.5, lat: 0.5, assetIds: ['a'] });
    const unknown = resolveShotTarget([{ name: 'x', assetId: 'zz', lon: 5, lat: 6 }], assets);
    expect(unknown).toEqual({ lon: 5, lat: 6, radiusMeters: 50_000, assetIds: [] });
    expect(resolveShotTarget([{ name: 'nothing' }], assets)).toBeNull();
    const across = resolveShotTarget([{ name: 'p', lon: 179, lat: 0 }, { name: 'q', lon: -179, lat: 0 }], []);
    expect(Math.abs(across?.lon ?? 0)).toBeCloseTo(180, 6);
  });

  describe('route_follow', () => {
    // About 2 km along the equator.
    const route = { id: 'route', name: 'River', sourceText: JSON.stringify({ type: 'LineString', coordinates: [[10, 0], [10.018, 0]] }) };
    const request: CameraShotRequest = {
      name: 'Chase',
      start: 2,
      duration: 5,
      targets: [{ name: 'River', assetId: 'route' }],
      intent: { type: 'route_follow', framing: 'full', heightMeters: 3000, pitchStyle: 'top', hold: 1, transition: 'cut' },
    };
    const context = (solveLookAtCameraFrame: LookAtSolver) => ({ assets: [route], aspectRatio: '16:9', timelineDuration: 30, solveLookAtCameraFrame, createId: ids });

    it("hands the scene's generator the intent's height as its distance, with the pitch style, hold and transition", () => {
      const solver = recordingSolver();
      const solved = solveCameraShot(request, context(solver.solve));
      expect(solved?.frames).toHaveLength(8);
      expect(new Set(solver.calls.map(([distance, , pitch]) => `${distance} ${pitch}`))).toEqual(new Set(['3000 -82']));
      expect(solved?.frames.map((frame) => frame.height)).toEqual(Array(8).fill(3000));
      expect(solved?.frames.map((frame) => frame.time)).toEqual([2, 2.6, 3.1, 3.7, 4.3, 4.9, 5.4, 6]);
      expect([solved?.frames[0]?.transition, solved?.frames[7]?.hold, solved?.frames[0]?.name]).toEqual(['cut', 1, 'Chase 1']);
      expect(solved?.shot.analysis).toBeDefined();
    });

    it("keeps the intent's height where the look-at solver gives up, and gives up the shot without a route", () => {
      const solved = solveCameraShot(request, context(() => null));
      expect(solved?.frames.map((frame) => frame.height)).toEqual(Array(8).fill(3000));
      expect(solveCameraShot({ ...request, targets: [{ name: 'Harbour', lon: 10, lat: 0 }] }, context(() => null))).toBeNull();
    });
  });

  it('an orbit over 4 s turns about 38 degrees per second: it warns but stays continuous', () => {
    const orbit = solve({ duration: 4, intent: { type: 'orbit', framing: 'full' } }).solved;
    expect(orbit?.frames).toHaveLength(5);
    expect(orbit?.shot.analysis).toMatchObject({ durationValid: true, continuityPassed: true, warnings: ['镜头角速度偏高'] });
    expect(orbit?.shot.analysis.maximumAngularSpeed).toBeCloseTo(38, 6);
  });

  it('analyses coverage and speed', () => {
    const key = (time: number, lon: number, heading: number): CameraKeyframe => ({
      id: String(time), name: '', time, lon, lat: 0, height: 1000, heading, pitch: -50, roll: 0, easing: 'linear', hold: 0, transition: 'smooth',
    });
    const analysis = analyzeShot([key(0, 0, 350), key(1, 90, 10)], 1_000_000, [1_500_000], 1);
    expect(analysis.estimatedTargetCoverage).toBe(1);
    expect(analysis.maximumAngularSpeed).toBeCloseTo(20, 9);
    expect(analysis.warnings).toEqual(['目标构图过满，边界可能接近画面边缘', '镜头移动速度偏高']);
    expect(analyzeShot([key(0, 0, 0)], 10, [1000], 0.4)).toMatchObject({ estimatedTargetCoverage: 0.02, durationValid: false, warnings: ['目标在画面中的占比可能过小'] });
  });

  it('normalises a free-form intent', () => {
    expect(normalizeCameraIntent({ framing: 'WIDE', type: 'spin', startHeightMeters: 50, direction: '90', hold: 9999, pitchStyle: 'side' })).toEqual({
      type: 'focus',
      framing: 'context',
      heightMeters: 100,
      direction: 90,
      hold: 3600,
    });
    expect(normalizeCameraIntent({ heightMeters: 600_000 }).framing).toBe('medium');
    expect(normalizeCameraIntent(null)).toEqual({ type: 'focus', framing: 'full' });
  });
});

describe('the shot commands', () => {
  function setup() {
    const keyframes: CameraKeyframe[] = [
      { id: 'hand', name: 'hand', time: 1, lon: 0, lat: 0, height: 1, heading: 0, pitch: -45, roll: 0, easing: 'linear', hold: 0, transition: 'smooth' },
    ];
    const cameraShots: CameraShot[] = [];
    const registry = editorCommandRegistry();
    const commits: string[] = [];
    registry.registerMany(
      cameraShotCommands({
        assets: [],
        cameraShots,
        keyframes,
        getAspectRatio: () => '16:9',
        getTimelineDuration: () => 30,
        solveLookAtCameraFrame: recordingSolver().solve,
        sortKeyframes: () => keyframes.sort((a, b) => a.time - b.time),
        commitDirectChange: (label) => void commits.push(label),
        createId: ids,
      }),
    );
    const run = (id: string, params: Record<string, unknown>) => registry.execute({ id, params }, { source: 'ai' });
    return { keyframes, cameraShots, run, commits };
  }
  const create = { id: 'shot-1', name: 'Opening', start: 2, duration: 6, targets: [point], intent: { type: 'establish', framing: 'full' } };

  it('creates a shot that owns its keyframes, and a shot with the same id replaces it', async () => {
    const { run, keyframes, cameraShots, commits } = setup();
    const first = await run('camera_create_shot', create);
    expect(first).toMatchObject({ ok: true, message: '已创建镜头：Opening', warnings: [] });
    expect(first.changedIds).toEqual(['shot-1', ...cameraShots[0].keyframeIds]);
    expect(keyframes.map((key) => key.time)).toEqual([1, 2, 5, 8]);
    await run('camera_create_shot', { ...create, start: 10, name: 'Again' });
    expect(cameraShots).toHaveLength(1);
    expect(keyframes.map((key) => key.id)[0]).toBe('hand');
    expect(keyframes.map((key) => key.time)).toEqual([1, 10, 13, 16]);
    expect(commits).toEqual(['Created camera shot Opening', 'Created camera shot Again']);
  });

  it('refuses shapes through the schema and an unsolvable target with its own text', async () => {
    const { run, keyframes } = setup();
    expect(await run('camera_create_shot', { ...create, duration: 0.2, intent: { type: 'establish', framing: 'full', zoom: 2 } })).toEqual({
      ok: false,
      code: 'invalid_arguments',
      message: 'camera_create_shot: parameters.duration must be at least 0.5; parameters.intent.zoom is not allowed',
    });
    expect(await run('camera_create_shot', { ...create, targets: [{ name: 'Nowhere' }] })).toEqual({
      ok: false,
      code: 'validation_failed',
      message: '无法解析镜头目标或计算相机位置',
    });
    expect(await run('camera_create_shot', { ...create, intent: { type: 'route_follow', framing: 'full' } })).toMatchObject({ code: 'validation_failed' });
    expect(keyframes).toHaveLength(1);
  });

  it('inspects one shot or all keyframes, and deletes a shot with its keyframes', async () => {
    const { run, keyframes } = setup();
    await run('camera_create_shot', create);
    const one = await run('camera_inspect_shots', { shotId: 'shot-1' });
    expect((one.data as { keyframes: unknown[] }).keyframes).toHaveLength(3);
    const unknown = await run('camera_inspect_shots', { shotId: 'nope' });
    expect(unknown).toMatchObject({ message: '镜头检查完成', data: { shots: [] } });
    expect((unknown.data as { keyframes: unknown[] }).keyframes).toHaveLength(4);
    expect(await run('camera_delete_shot', { shotId: 'nope' })).toEqual({ ok: false, code: 'validation_failed', message: '镜头不存在：nope' });
    expect(await run('camera_delete_shot', { shotId: 'shot-1' })).toMatchObject({ message: '已删除镜头：Opening' });
    expect(keyframes.map((key) => key.id)).toEqual(['hand']);
  });
});
