// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { createCameraTimelineSampler, keyTangent, sampleCameraPath } from './cameraPathSampler';
import { normalizeCameraKeyframe, type CameraKeyframe } from '../../model/keyframes';

function key(time: number, fields: Partial<CameraKeyframe> = {}): CameraKeyframe {
  return {
    id: `k${time}`,
    time,
    name: `Shot ${time}`,
    lon: 0,
    lat: 0,
    height: 1000,
    heading: 0,
    pitch: -30,
    roll: 0,
    easing: 'easeInOutCubic',
    hold: 0,
    transition: 'smooth',
    ...fields,
  };
}

describe('normalizeCameraKeyframe', () => {
  it.each([
    [{ hold: 'abc' }, { hold: 0 }],
    [{ hold: -4 }, { hold: 0 }],
    [{ hold: 5000 }, { hold: 3600 }],
    [{ hold: '2.5' }, { hold: 2.5 }],
    [{ hold: undefined }, { hold: 0 }],
    [{ hold: Infinity }, { hold: 0 }],
    [{ easing: 'bounce' }, { easing: 'easeInOutCubic' }],
    [{ easing: undefined }, { easing: 'easeInOutCubic' }],
    [{ easing: 'linear' }, { easing: 'linear' }],
    [{ transition: 'teleport' }, { transition: 'smooth' }],
    [{ transition: 'cut' }, { transition: 'cut' }],
    [{ transition: 'flyTo' }, { transition: 'flyTo' }],
  ])('%j becomes %j', (input, want) => {
    const base = key(1);
    const normalized = normalizeCameraKeyframe({ ...base, ...input } as unknown as CameraKeyframe);
    expect(normalized).toMatchObject(want);
    expect(normalized.lon).toBe(base.lon);
  });
});

describe('keyTangent', () => {
  it.each([
    ['clamped to 2.4 times the following secant', [0, 1000, 1010, 0, 10, 20], 2.4],
    ['flat arrival when the next value equals the key', [0, 1000, 1000, 0, 10, 20], 0.000001],
    ['central difference inside the limit', [1000, 1000, 5000, 0, 10, 20], 200],
    ['first key leaves along the first secant', [7, 7, 17, 0, 0, 5], 2],
    ['last key arrives along the last secant', [0, 10, 10, 0, 5, 5], 2],
    ['negative tangents clamp symmetrically', [1010, 1000, 0, 0, 10, 20], -50.5],
  ])('%s', (_label, [y0, y1, y2, t0, t1, t2], want) => {
    expect(keyTangent(y0, y1, y2, t0, t1, t2)).toBeCloseTo(want, 9);
  });
});

describe('sampleCameraPath', () => {
  it('gives no sample without keys and the key itself for a single key', () => {
    expect(sampleCameraPath(3, [])).toBeNull();
    const only = key(4, { lon: 12 });
    for (const t of [-5, 4, 100]) expect(sampleCameraPath(t, [only])).toEqual(only);
  });

  it('answers the boundary keys themselves, with their own id, name and time', () => {
    const keys = [key(2, { lon: 1 }), key(8, { lon: 9 })];
    expect(sampleCameraPath(0, keys)).toMatchObject({ id: 'k2', name: 'Shot 2', time: 2, lon: 1 });
    expect(sampleCameraPath(2, keys)).toMatchObject({ id: 'k2', time: 2 });
    expect(sampleCameraPath(8, keys)).toMatchObject({ id: 'k8', time: 8, lon: 9 });
    expect(sampleCameraPath(30, keys)).toMatchObject({ id: 'k8', time: 8 });
  });

  it('follows the Hermite reference heights (dip before the climb)', () => {
    const keys = [key(0), key(10), key(20, { height: 5000 })];
    expect(sampleCameraPath(5, keys)!.height).toBeCloseTo(750, 9);
    expect(sampleCameraPath(15, keys)!.height).toBeCloseTo(2750, 9);
    expect(sampleCameraPath(5, keys)).toMatchObject({ id: 'sample', name: 'sample', time: 5 });
  });

  it('makes no segment between keys with equal times', () => {
    const keys = [key(0, { lon: 0 }), key(5, { lon: 10 }), key(5, { lon: 20 }), key(10, { lon: 30 })];
    const sampler = createCameraTimelineSampler(keys);
    expect(sampler.segments.map((s) => [s.startTime, s.endTime, s.p1.lon, s.p2.lon])).toEqual([
      [0, 5, 0, 10],
      [5, 10, 20, 30],
    ]);
    // Time 5 is a boundary: it belongs to the later segment, which starts at the third key.
    expect(sampleCameraPath(5, keys)!.lon).toBeCloseTo(20, 9);
  });

  it.each([
    // [label, keys, time, expected fields]
    ['a hold as long as the gap rests until the next key', [key(0, { hold: 10, lon: 1 }), key(6, { lon: 5, transition: 'cut' })], 5.99, { lon: 1 }],
    ['cut: rests on A during its hold', [key(0, { hold: 2, lon: 1 }), key(6, { lon: 5, transition: 'cut' })], 1.5, { lon: 1 }],
    ['cut: the hold end itself still shows A', [key(0, { hold: 2, lon: 1 }), key(6, { lon: 5, transition: 'cut' })], 2, { lon: 1 }],
    ['cut: just after the hold shows B', [key(0, { hold: 2, lon: 1 }), key(6, { lon: 5, transition: 'cut' })], 2.0001, { lon: 5 }],
    ['cut without hold jumps right after A', [key(0, { lon: 1 }), key(6, { lon: 5, transition: 'cut' })], 0.01, { lon: 5 }],
    ['flyTo takes the short way and is not wrapped', [key(0, { heading: 350 }), key(10, { heading: 10, transition: 'flyTo' })], 5, { heading: 360 }],
    ['flyTo uses the easing of the approached key', [key(0, { lon: 0 }), key(10, { lon: 10, transition: 'flyTo', easing: 'linear' })], 2.5, { lon: 2.5 }],
    ['flyTo eases by default', [key(0, { lon: 0 }), key(10, { lon: 10, transition: 'flyTo' })], 2.5, { lon: 0.625 }],
    ['flyTo copies easing, hold and transition from p2', [key(0), key(10, { transition: 'flyTo', hold: 1, easing: 'linear' })], 3, { hold: 1, easing: 'linear', transition: 'flyTo' }],
    ['an unknown transition behaves as smooth', [key(0, { height: 0 }), key(10, { height: 100, transition: 'warp' as never })], 5, { height: 50 }],
  ])('%s', (_label, keys, t, want) => {
    const sample = sampleCameraPath(t, keys)!;
    for (const [field, value] of Object.entries(want)) {
      if (typeof value === 'number') expect(sample[field as keyof CameraKeyframe]).toBeCloseTo(value, 9);
      else expect(sample[field as keyof CameraKeyframe]).toBe(value);
    }
  });

  it('drops a hold of 0.0005 s: the move starts at once', () => {
    const keys = [key(0, { hold: 0.0005, height: 0 }), key(10, { height: 100 })];
    const sampler = createCameraTimelineSampler(keys);
    expect(sampler.segments).toHaveLength(1);
    expect(sampler.segments[0]).toMatchObject({ kind: 'transition', startTime: 0.0005, endTime: 10 });
    // The dropped piece before the move samples the move at u = 0.
    expect(sampleCameraPath(0.0002, keys)!.height).toBeCloseTo(0, 9);
  });

  it('clamps a hold of 5000 s to the next key', () => {
    const keys = [key(0, { hold: 5000, lon: 3 }), key(100, { lon: 4 })];
    const sampler = createCameraTimelineSampler(keys);
    expect(sampler.frames[0].hold).toBe(3600);
    expect(sampler.segments.map((s) => s.kind)).toEqual(['hold']);
    expect(sampleCameraPath(99.9, keys)!.lon).toBe(3);
  });

  it('normalises smooth headings and rolls into range', () => {
    const keys = [key(0, { heading: 350, roll: 0 }), key(10, { heading: 10, roll: 0 })];
    const heading = sampleCameraPath(5, keys)!.heading;
    expect(heading).toBeGreaterThanOrEqual(0);
    expect(heading).toBeLessThan(360);
    expect(heading).toBeCloseTo(0, 9);
    // Roll -0.0004 at both keys: the flat curve stays there, below 0.001 in magnitude.
    const tiny = [key(0, { roll: -0.0004 }), key(10, { roll: -0.0004 })];
    expect(sampleCameraPath(5, tiny)!.roll).toBe(0);
  });

  it('keeps the tangents of the key times when a hold shortens the move', () => {
    const keys = [key(0, { height: 0, hold: 5 }), key(10, { height: 100 })];
    const sampler = createCameraTimelineSampler(keys);
    const move = sampler.segments[1];
    expect(move.duration).toBe(5);
    // Tangents are 10 m/s (secant over 10 s), D = 5 s: the midpoint is plain halfway.
    expect(sampleCameraPath(7.5, keys)!.height).toBeCloseTo(50, 9);
    // A quarter in: 0.84375 * 0 + 0.140625 * 5 * 10 + 0.15625 * 100 - 0.046875 * 5 * 10 = 20.3125
    expect(sampleCameraPath(6.25, keys)!.height).toBeCloseTo(20.3125, 9);
  });

  it('does not follow edits made after the sampler was built', () => {
    const keys = [key(0, { lon: 0 }), key(10, { lon: 10 })];
    const sampler = createCameraTimelineSampler(keys);
    keys[1].lon = 99;
    expect(sampleCameraPath(10, [], sampler)!.lon).toBe(10);
  });
});

describe('a reused sampler equals a fresh one', () => {
  // Small deterministic generator so that a failure can be replayed.
  function random(seed: number): () => number {
    let state = seed >>> 0;
    return () => {
      state = (state * 1664525 + 1013904223) >>> 0;
      return state / 2 ** 32;
    };
  }

  function randomPath(next: () => number): CameraKeyframe[] {
    const transitions = ['smooth', 'flyTo', 'cut'] as const;
    const keys: CameraKeyframe[] = [];
    let t = next() * 3;
    const count = 2 + Math.floor(next() * 8);
    for (let i = 0; i < count; i += 1) {
      keys.push(
        key(t, {
          id: `r${i}`,
          lon: next() * 360 - 180,
          lat: next() * 160 - 80,
          height: next() * 20000,
          heading: next() * 360,
          pitch: -next() * 90,
          roll: next() * 40 - 20,
          hold: next() < 0.4 ? next() * 4 : next() < 0.2 ? 0.0004 : 0,
          transition: transitions[Math.floor(next() * 3)],
          easing: next() < 0.5 ? 'linear' : 'easeInOutCubic',
        }),
      );
      // Equal times now and then, to leave gaps in the segment list.
      t += next() < 0.15 ? 0 : next() * 6;
    }
    return keys;
  }

  it.each([1, 2, 3, 4, 5, 6, 7, 8])('seed %i, increasing and decreasing times', (seed) => {
    const next = random(seed);
    for (let run = 0; run < 20; run += 1) {
      const keys = randomPath(next);
      const end = keys[keys.length - 1].time + 1;
      const times = Array.from({ length: 60 }, () => next() * (end + 2) - 1);
      const increasing = [...times].sort((a, b) => a - b);
      const decreasing = [...increasing].reverse();
      // Include every segment boundary, which belongs to the later segment.
      const boundaries = createCameraTimelineSampler(keys).segments.flatMap((s) => [s.startTime, s.endTime]);
      for (const order of [increasing, decreasing, times, boundaries]) {
        const reused = createCameraTimelineSampler(keys);
        for (const t of order) {
          expect(sampleCameraPath(t, keys, reused)).toEqual(sampleCameraPath(t, keys));
        }
      }
    }
  });
});
