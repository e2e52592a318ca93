import { describe, expect, it } from 'vitest';
import type * as CesiumTypes from 'cesium';
import { installRealCesium } from '../../scene/testing/realCesium';
import type { AiAgentSession } from '../registry/editorCommand';
import { resolveAiAssetId } from '../assetResolution';
import { cameraTools, type CameraToolsDeps } from './cameraTools';
import { assetGeoBounds, destinationPoint, haversineMeters, initialBearingDegrees } from './geoMaths';
import { lookAtSolver, type LookAtSolver } from './lookAtSolver';

const session = (): AiAgentSession => ({ generatedAssets: [], cameraFallbackIndex: 0 });

function tools(more: Partial<CameraToolsDeps> = {}) {
  const calls: [number, number, number, number, number][] = [];
  const solve: LookAtSolver = (lon, lat, distance, bearing, pitch) => {
    calls.push([lon, lat, distance, bearing, pitch]);
    return { lon, lat, height: distance, heading: bearing, pitch };
  };
  const keyTimes: number[] = [];
  const deps: CameraToolsDeps = {
    assets: [],
    keyframes: [],
    overlayTracks: [],
    getCurrentTimelineTime: () => 0,
    getSelectedOverlayAssetId: () => undefined,
    getTimelineDuration: () => 30,
    getCurrentCameraSnapshot: () => ({ lon: 10, lat: 20, height: 1_000_000, heading: 0, pitch: -90, roll: 0 }),
    resolveAiAssetId: () => '',
    resolveKeyframeTime: (time) => {
      let t = Math.round(time * 10) / 10;
      while (keyTimes.some((taken) => Math.abs(taken - t) < 0.05)) t = Math.round((t + 0.1) * 10) / 10;
      keyTimes.push(t);
      return t;
    },
    solveLookAtCameraFrame: solve,
    ...more,
  };
  return { camera: cameraTools(deps), calls };
}

/** A square asset of the given half-size in degrees around a centre. */
const squareAsset = (id: string, lon: number, lat: number, half: number) => ({
  id,
  kind: 'geojson',
  name: id,
  sourceText: JSON.stringify({
    type: 'Feature',
    geometry: { type: 'Polygon', coordinates: [[[lon - half, lat - half], [lon + half, lat - half], [lon + half, lat + half], [lon - half, lat - half]]] },
  }),
});

describe('spherical helpers and asset extents', () => {
  it('goes out and comes back consistently', () => {
    const start = { lon: 116, lat: 40 };
    const there = destinationPoint(start, 45, 100_000);
    expect(haversineMeters(start, there)).toBeCloseTo(100_000, 3);
    expect(initialBearingDegrees(there, start)).toBeCloseTo(225.6, 0);
    expect(destinationPoint({ lon: 179.9, lat: 0 }, 90, 50_000).lon).toBeLessThan(-179);
  });

  it('measures the bounding box, at least 1 km across', () => {
    expect(assetGeoBounds(squareAsset('a', 10, 0, 1))).toMatchObject({ centerLon: 10, centerLat: 0, west: 9, east: 11 });
    expect(assetGeoBounds({ id: 'p', sourceText: '{"type":"Point","coordinates":[3,4]}' })?.radiusMeters).toBe(500);
    expect(assetGeoBounds({ id: 'x', sourceText: 'not json' })).toBeNull();
    expect(assetGeoBounds({ id: 'y', sourceText: '{"type":"FeatureCollection","features":[]}' })).toBeNull();
  });
});

describe('camera moves', () => {
  it('push_in with heightMeters 1000 spans 1350, 1000 and 680 m over the move', () => {
    const { camera, calls } = tools();
    const keys = camera.createAiCameraMove({ move: 'push_in', targetLon: 116, targetLat: 40, heightMeters: 1000, start: 2, duration: 6 }, session());
    expect(calls.map((call) => call[2])).toEqual([1350, 1000, 680]);
    expect(keys.map((key) => [key.name, key.time])).toEqual([
      ['Push 1', 2],
      ['Push 2', 5],
      ['Push 3', 8],
    ]);
  });

  it('establish at a point without height or scale uses r = 440 km', () => {
    const { camera, calls } = tools();
    camera.createAiCameraMove({ targetLon: 116, targetLat: 40 }, session());
    expect(calls.map((call) => [call[2], call[4]])).toEqual([
      [2.6 * 440_000, -60],
      [1.9 * 440_000, -56],
      [1.45 * 440_000, -52],
    ]);
  });

  it('heightMeters 100 counts as 500 and 0 falls back to the radius rule; orbit turns 32 degrees a step', () => {
    const { camera, calls } = tools();
    camera.createAiCameraMove({ move: 'establish', targetLon: 0, targetLat: 0, heightMeters: 100 }, session());
    expect(calls[0][2]).toBe(500);
    calls.length = 0;
    camera.createAiCameraMove({ move: 'orbit', targetLon: 0, targetLat: 0, heightMeters: 0, direction: 350 }, session());
    expect(calls.map((call) => call[3])).toEqual([350, 22, 54, 86, 118]);
    expect(calls[0][2]).toBeCloseTo(1.15 * 440_000, 6);
  });

  it('without a duration lasts 8 s from 0 and 4 s near the end; no target gives no keyframes', () => {
    const { camera } = tools();
    expect(camera.createAiCameraMove({ targetLon: 0, targetLat: 0, start: 0 }, session()).at(-1)?.time).toBe(8);
    expect(camera.createAiCameraMove({ targetLon: 0, targetLat: 0, start: 28 }, session()).at(-1)?.time).toBe(32);
    expect(camera.createAiCameraMove({}, session())).toEqual([]);
  });
});

describe('look-at keyframes', () => {
  it('four calls in one session turn and draw closer; from the fifth the factor stays 2.25', () => {
    const asset = squareAsset('zone', 10, 0, 0.5);
    const { camera, calls } = tools({ assets: [asset] });
    const run = session();
    for (let i = 0; i < 5; i += 1) camera.createLookAtTargetKeyframe({ time: 5 }, run);
    const radius = assetGeoBounds(asset)?.radiusMeters ?? 0;
    expect(calls.map((call) => call[3])).toEqual([315, 306.5, 298, 289.5, 281]);
    expect(calls.map((call) => call[2] / radius)).toEqual([2.6, 2.5125, 2.425, 2.3375, 2.25].map((f) => expect.closeTo(f, 9)));
    expect(run.cameraFallbackIndex).toBe(5);
  });

  it('without target or assets looks at the point under the camera; same-time keys end up 0.1 s apart', () => {
    const { camera, calls } = tools();
    const first = camera.createLookAtTargetKeyframe({ time: 3 }, session());
    const second = camera.createLookAtTargetKeyframe({ time: 3, name: ' Close ' }, session());
    expect(calls[0].slice(0, 3)).toEqual([10, 20, 2.6 * 350_000]);
    expect([first?.time, second?.time]).toEqual([3, 3.1]);
    expect([first?.name, second?.name]).toEqual(['AI Focus 1', 'Close']);
  });
});

describe('fallback camera keyframes', () => {
  it('stands south-east of the asset at 0.28 R, 2.8 R high, pitch -58; the second call uses k = 0.25', () => {
    const asset = squareAsset('zone', 10, 0, 2);
    const radius = assetGeoBounds(asset)?.radiusMeters ?? 0;
    const { camera } = tools({ assets: [asset] });
    const run = session();
    const first = camera.createAiCameraKeyframe({ time: 0 }, run);
    const expected = destinationPoint({ lon: 10, lat: 0 }, 315, 0.28 * radius);
    expect(first).toMatchObject({ lon: expected.lon, lat: expected.lat, height: 2.8 * radius, pitch: -58, name: 'AI Camera 1', easing: 'easeInOutCubic' });
    expect(first?.heading).toBeCloseTo(135, 0);
    const second = camera.createAiCameraKeyframe({ time: 1 }, run);
    expect(second?.pitch).toBeCloseTo(-57.25, 9);
    expect(second?.height).toBeCloseTo(radius * (2.8 - 0.08), 6);
    expect(run.cameraFallbackIndex).toBe(2);
  });

  it('a given position wins but still advances the counter; nothing at all gives none', () => {
    const { camera } = tools({ assets: [squareAsset('zone', 10, 0, 2)] });
    const run = session();
    expect(camera.createAiCameraKeyframe({ lon: 1, lat: 2, heading: -90 }, run)).toMatchObject({ lon: 1, lat: 2, heading: 270 });
    expect(run.cameraFallbackIndex).toBe(1);
    const bare = tools({ getCurrentCameraSnapshot: () => ({ lon: Number.NaN, lat: 0, height: 1, heading: 0, pitch: 0, roll: 0 }) });
    expect(bare.camera.createAiCameraKeyframe({}, session())).toBeNull();
  });
});

describe('the look-at solver on CesiumJS', () => {
  function liveCamera() {
    const cesium = installRealCesium();
    const scene = {
      drawingBufferWidth: 160,
      drawingBufferHeight: 90,
      mapProjection: new cesium.GeographicProjection(),
      mode: cesium.SceneMode.SCENE3D,
      mapMode2D: cesium.MapMode2D.INFINITE_SCROLL,
      preRender: new cesium.Event(),
      postRender: new cesium.Event(),
    };
    // A camera computes poses with only these members of a scene; the test builds
    // it over them rather than over a whole scene with a WebGL context.
    const camera: CesiumTypes.Camera = Reflect.construct(cesium.Camera, [scene]);
    camera.setView({ destination: cesium.Cartesian3.fromDegrees(100, 30, 2_000_000) });
    const setCameraView = (pose: { lon: number; lat: number; height: number; heading: number; pitch: number; roll: number }) =>
      camera.setView({
        destination: cesium.Cartesian3.fromDegrees(pose.lon, pose.lat, pose.height),
        orientation: { heading: cesium.Math.toRadians(pose.heading), pitch: cesium.Math.toRadians(pose.pitch), roll: cesium.Math.toRadians(pose.roll) },
      });
    return { cesium, camera, solve: lookAtSolver({ viewer: { camera }, setCameraView, warn: () => undefined }) };
  }

  it('puts the camera on the far side of the bearing, looking at the target, and leaves the view as it was', () => {
    const { cesium, camera, solve } = liveCamera();
    const before = camera.positionWC.clone();
    const pose = solve(116, 40, 125_000, 315, -56);
    expect(pose).not.toBeNull();
    if (!pose) return;
    expect(pose.lon).toBeGreaterThan(116);
    expect(pose.lat).toBeLessThan(40);
    expect(pose.heading).toBeCloseTo(315.4, 0);
    expect(pose.pitch).toBeCloseTo(-56.6, 0);
    const target = cesium.Cartesian3.fromDegrees(116, 40, 0);
    const position = cesium.Cartesian3.fromDegrees(pose.lon, pose.lat, pose.height);
    expect(cesium.Cartesian3.distance(target, position)).toBeCloseTo(125_000, -1);
    expect(cesium.Cartesian3.distance(camera.positionWC, before)).toBeLessThan(0.01);
    expect(cesium.Matrix4.equals(camera.transform, cesium.Matrix4.IDENTITY)).toBe(true);
  });

  it('answers none for a pose it cannot solve, and still restores the view', () => {
    const { camera, solve } = liveCamera();
    const before = camera.positionWC.clone();
    expect(solve(Number.NaN, 0, 1000, 0, -45)).toBeNull();
    expect(camera.positionWC.equalsEpsilon(before, 0, 0.01)).toBe(true);
  });
});

describe('finding the asset a call means', () => {
  const assets = [
    { id: 'a', kind: 'geojson', name: 'Harbour Route.geojson' },
    { id: 'b', kind: 'audio', name: 'harbour.mp3' },
    { id: 'c', kind: 'kml', name: 'Old harbour.kml' },
  ];
  it.each([
    ['c', undefined, 'spatial', 'c'],
    ['b', undefined, 'spatial', ''],
    [undefined, ' HARBOUR ', 'spatial', 'a'],
    [undefined, 'harbour', 'audio', 'b'],
    [undefined, 'nothing', 'audio', 'b'],
    [undefined, 'nothing', 'spatial', ''],
  ] as const)('id %s, name %s, kind %s -> %s', (id, name, kind, expected) => {
    expect(resolveAiAssetId(assets, id, name, kind)).toBe(expected);
  });
});
