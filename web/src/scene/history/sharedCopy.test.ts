import { describe, expect, it } from 'vitest';
import { sameJsonValue, shareFrozen, thaw } from './sharedCopy';

interface Clip {
  id: string;
  start: number;
  style: { color: string; width?: number };
}

const clip = (id: string, start: number): Clip => ({ id, start, style: { color: '#2fd0a0', width: 3 } });

describe('shared frozen copies', () => {
  it('reuse every unchanged part of the earlier copy and copy only the changed path', () => {
    const text = 'x'.repeat(1_000_000);
    const live = { assets: [{ id: 'asset-1', sourceText: text }], clips: [clip('a', 0), clip('b', 2), clip('c', 4)] };
    const first = shareFrozen(live, undefined);
    expect(first).not.toBe(live);
    expect(first.assets[0]).not.toBe(live.assets[0]);
    expect(first.assets[0].sourceText).toBe(text);
    expect(shareFrozen(live, first)).toBe(first);

    live.clips[1].style.color = '#ff0000';
    const second = shareFrozen(live, first);
    expect(second).not.toBe(first);
    expect(second.assets).toBe(first.assets);
    expect(second.clips[0]).toBe(first.clips[0]);
    expect(second.clips[2]).toBe(first.clips[2]);
    expect(second.clips[1]).not.toBe(first.clips[1]);
    expect(second.clips[1].style).toEqual({ color: '#ff0000', width: 3 });
    expect(first.clips[1].style.color).toBe('#2fd0a0');
  });

  it('are frozen all the way down, so a kept copy cannot be edited in place', () => {
    const copy = shareFrozen({ clips: [clip('a', 0)] }, undefined);
    expect(Object.isFrozen(copy)).toBe(true);
    expect(Object.isFrozen(copy.clips)).toBe(true);
    expect(Object.isFrozen(copy.clips[0].style)).toBe(true);
    expect(() => {
      copy.clips[0].style.color = '#000000';
    }).toThrow(TypeError);
  });

  it('thaw into mutable records that share nothing with the copy but texts', () => {
    const copy = shareFrozen({ clips: [clip('a', 0)], text: 'GeoJSON' }, undefined);
    const restored = thaw(copy);
    expect(restored).toEqual(copy);
    restored.clips[0].style.color = '#000000';
    restored.clips.push(clip('b', 1));
    expect(copy.clips).toHaveLength(1);
    expect(copy.clips[0].style.color).toBe('#2fd0a0');
  });

  it('keep a "__proto__" member of a read project as a plain member', () => {
    const record: Record<string, unknown> = JSON.parse('{"id":"a","__proto__":{"polluted":true}}');
    const copy = shareFrozen(record, undefined);
    expect(Object.getPrototypeOf(copy)).toBe(Object.prototype);
    expect(Object.hasOwn(copy, '__proto__')).toBe(true);
    expect(Object.hasOwn(thaw(copy), '__proto__')).toBe(true);
    expect(sameJsonValue(copy, record)).toBe(true);
  });
});

describe('sameJsonValue', () => {
  it.each([
    ['member order', { a: 1, b: [1, 2] }, { b: [1, 2], a: 1 }, true],
    ['a member holding undefined and a missing one', { a: 1, b: undefined }, { a: 1 }, true],
    ['NaN and NaN', [Number.NaN], [Number.NaN], true],
    ['an extra member', { a: 1 }, { a: 1, b: null }, false],
    ['a changed nested number', { a: { b: [1, 2] } }, { a: { b: [1, 3] } }, false],
    ['a list and an object with the same members', [1], { 0: 1 }, false],
    ['a longer list', [1, 2], [1, 2, 3], false],
    ['null and an empty object', null, {}, false],
    ['texts that differ', 'route', 'routes', false],
  ])('%s', (_name, a, b, same) => {
    expect(sameJsonValue(a, b)).toBe(same);
    expect(sameJsonValue(b, a)).toBe(same);
  });
});
