import { describe, expect, it } from 'vitest';
import type { Line } from '../../model/geojson';
import { createRouteSelectionCheck, followPathCamera } from './followPathCamera';
import type { CameraKeyframe } from '../../model/keyframes';
import { applyRouteTraceAnimation, buildRouteFollowKeyframes, isRouteClip, routeHeightForLength, routeOfClip } from './routeFollow';

/** A straight route along the equator of the given length in metres. */
const equatorRoute = (metres: number): Line => [
  [0, 0],
  [metres / 111_320, 0],
];
/** A straight route northwards along a meridian. */
const meridianRoute = (metres: number): Line => [
  [10, 20],
  [10, 20 + metres / 110_540],
];

const horizontal = (key: CameraKeyframe, target: [number, number]) =>
  Math.hypot((key.lon - target[0]) * 111_320 * Math.cos((target[1] * Math.PI) / 180), (key.lat - target[1]) * 110_540);

describe('the route-follow table', () => {
  it.each([
    { name: '5 s on 2 km', route: equatorRoute(2_000), duration: 5, count: 8, height: 300, distance: 126, pitch: -55.0, heading: 90 },
    { name: '60 s on 200 km', route: meridianRoute(200_000), duration: 60, count: 36, height: 5_800, distance: 2_436, pitch: -66.8, heading: 0 },
    { name: '10 s on 50 m', route: equatorRoute(50), duration: 10, count: 14, height: 100, distance: 80, pitch: -32.0, heading: 90 },
  ])('$name', ({ route, duration, count, height, distance, pitch, heading }) => {
    const keys = buildRouteFollowKeyframes(4, duration, route, 'Follow');
    expect(keys).toHaveLength(count);
    expect(keys[0].time).toBe(4);
    expect(keys[keys.length - 1].time).toBe(4 + duration);
    for (const key of keys) {
      expect(key.height).toBe(height);
      expect(key.pitch).toBeCloseTo(pitch, 1);
      expect([key.roll, key.easing, key.transition]).toEqual([0, 'linear', 'smooth']);
    }
    // The first key trails the route's start by the table's distance, looking along the route.
    expect(horizontal(keys[0], route[0])).toBeCloseTo(distance, -1);
    expect(keys[3].heading).toBeCloseTo(heading, 0);
  });

  it('spaces the 2 km keys on the 0.1 s grid and names them by the prefix', () => {
    const keys = buildRouteFollowKeyframes(0, 5, equatorRoute(2_000), 'Follow');
    expect(keys.map((k) => k.time)).toEqual([0, 0.7, 1.4, 2.1, 2.9, 3.6, 4.3, 5]);
    expect(keys.map((k) => k.name).slice(0, 3)).toEqual(['Follow 1', 'Follow 2', 'Follow 3']);
    expect(new Set(keys.map((k) => k.id)).size).toBe(keys.length);
  });

  it.each([
    { hold: 3, lastTime: 7, lastHold: 3 },
    { hold: 20, lastTime: 0.5, lastHold: 9.5 },
  ])('a hold of $hold s on a 10 s clip ends the travel at $lastTime s and holds $lastHold s', ({ hold, lastTime, lastHold }) => {
    const keys = buildRouteFollowKeyframes(0, 10, equatorRoute(2_000), 'Follow', { hold, transition: 'cut' });
    expect(keys[keys.length - 1]).toMatchObject({ time: lastTime, hold: lastHold });
    expect(keys.slice(0, -1).every((k) => k.hold === 0)).toBe(true);
    expect(keys.map((k) => k.transition).slice(0, 2)).toEqual(['cut', 'smooth']);
  });

  it.each([
    ['through the north pole', [[0, 80], [0, 90], [180, 80]] as Line],
    ['next to the south pole', [[20, -89.9999], [140, -89.9999]] as Line],
  ])('gives finite positions for a route %s', (_name, route) => {
    const keys = buildRouteFollowKeyframes(0, 12, route, 'Follow');
    for (const key of keys) {
      for (const value of [key.lon, key.lat, key.heading, key.pitch, key.height]) expect(Number.isFinite(value)).toBe(true);
      expect(Math.abs(key.lat)).toBeLessThanOrEqual(85);
      expect(Math.abs(key.lon)).toBeLessThanOrEqual(180);
    }
  });

  it('takes the solver frame where it answers and falls back where it gives none', () => {
    const asked: number[][] = [];
    const keys = buildRouteFollowKeyframes(0, 5, equatorRoute(2_000), 'Shot', {
      distanceMeters: 900,
      pitch: -38,
      solveLookAtCameraFrame: (_lon, _lat, distance, bearing, pitch) => {
        asked.push([distance, bearing, pitch]);
        return asked.length === 2 ? null : { lon: 1, lat: 2, height: 3, heading: 4, pitch: -5 };
      },
    });
    expect(asked[0]).toEqual([900, 270, -38]);
    expect(keys[0]).toMatchObject({ lon: 1, lat: 2, height: 3, heading: 4, pitch: -5 });
    expect(keys[1].height).toBe(900);
    expect(keys[1].heading).toBeCloseTo(90, 0);
    expect(keys[1].lon).toBeLessThan(2_000 / 111_320);
  });

  it('interpolates the height table and holds its ends', () => {
    expect([50, 100, 300, 2_000, 160_000, 1e9].map(routeHeightForLength)).toEqual([80, 80, 110, 300, 5_800, 5_800]);
  });
});

describe('route clips and the follow-path edit', () => {
  const lineText = JSON.stringify({ type: 'Feature', geometry: { type: 'LineString', coordinates: [[0, 0], [0.02, 0]] } });
  const assets = [
    { id: 'route', sourceText: lineText },
    { id: 'dot', sourceText: JSON.stringify({ type: 'Point', coordinates: [1, 2] }) },
    { id: 'broken', sourceText: '{not json' },
  ];

  it('offers the action only for clips whose asset holds a line', () => {
    expect([{ assetId: 'route' }, { assetId: 'dot' }, { assetId: 'broken' }, { assetId: 'none' }, null].map((clip) => isRouteClip(assets, clip))).toEqual([
      true,
      false,
      false,
      false,
      false,
    ]);
    expect(routeOfClip(assets, { assetId: 'route' })).toHaveLength(2);
  });

  it('keeps the other animation fields when it switches to the route trace', () => {
    const clip = { start: 0, duration: 1, animation: { preset: 'pulse', speed: 3, intensity: 0.1, extra: 'kept' } };
    applyRouteTraceAnimation(clip);
    expect(clip.animation).toEqual({ preset: 'route-trace', speed: 1, intensity: 0.72, extra: 'kept' });
  });

  function setup(assetId: string) {
    const clip = { id: 'clip-1', trackId: 't', name: 'Ride', start: 2, duration: 5, visible: true, assetId };
    const keyframes: CameraKeyframe[] = [{ id: 'old', time: 0, name: 'Old', lon: 0, lat: 0, height: 1, heading: 0, pitch: 0, roll: 0, easing: 'linear', hold: 0, transition: 'smooth' }];
    const log: string[] = [];
    const ops = followPathCamera({
      assets,
      keyframes,
      getSelectedOverlayClip: () => clip,
      setCurrentTimelineTime: (t) => log.push(`time ${t}`),
      setSelectedItem: (item) => log.push(`select ${item?.type}`),
      setCameraAtTime: (t) => log.push(`camera ${t}`),
      setStatus: (text) => log.push(`status ${text}`),
      markProjectChanged: (label) => log.push(`mark ${label}`),
    });
    return { clip, keyframes, log, ops };
  }

  it('replaces the keyframes, traces the route and marks one edit', () => {
    const { clip, keyframes, log, ops } = setup('route');
    expect(ops.canFollowSelection()).toBe(true);
    expect(ops.generateFollowPathCamera()).toBe(true);
    expect(keyframes.map((k) => k.name)[0]).toBe('Follow 1');
    expect(keyframes).toHaveLength(8);
    expect(clip).toMatchObject({ animation: { preset: 'route-trace' } });
    expect(log).toEqual([
      'time 2',
      'select camera-keyframe',
      'camera 2',
      'status Follow path camera generated for Ride',
      'mark Generated follow path camera for Ride',
    ]);
  });

  it('refuses a clip without a usable route and changes nothing', () => {
    const { keyframes, log, ops } = setup('dot');
    expect(ops.generateFollowPathCamera()).toBe(false);
    expect(keyframes.map((k) => k.id)).toEqual(['old']);
    expect(log).toEqual(['status This clip does not contain a usable route']);
  });
});

describe('the transport bar\'s route check', () => {
  it('answers for the selected overlay clip and follows a change of its asset\'s text', () => {
    const asset = { id: 'a', sourceText: JSON.stringify({ type: 'LineString', coordinates: [[0, 0], [1, 1]] }) };
    const overlayTracks = [{ id: 't', name: 'T', visible: true, locked: false, clips: [{ id: 'c', trackId: 't', name: 'C', start: 0, duration: 1, visible: true, assetId: 'a' }] }];
    const check = createRouteSelectionCheck();
    const state = (selectedItem: { type: 'overlay-clip' | 'effect-clip'; id: string } | null) => ({ selectedItem, overlayTracks, assets: [asset] });
    expect([check(state({ type: 'overlay-clip', id: 'c' })), check(state({ type: 'effect-clip', id: 'c' })), check(state(null))]).toEqual([true, false, false]);
    asset.sourceText = JSON.stringify({ type: 'Point', coordinates: [0, 0] });
    expect(check(state({ type: 'overlay-clip', id: 'c' }))).toBe(false);
  });
});
