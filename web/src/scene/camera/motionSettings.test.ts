// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { motionSettings } from './motionSettings';

describe('motion settings', () => {
  it.each([
    [3, 2],
    [0.1, 0.25],
    ['abc', 0.25],
    ['1.5', 1.5],
  ])('stores a speed of %j as %s', (value, want) => {
    const settings = motionSettings({ getSurfaceSlot: () => null, markProjectChanged: () => {}, t: (k) => k });
    settings.setSpeed(value);
    expect(settings.getSpeed()).toBe(want);
  });

  it('marks only real changes', () => {
    const marks: string[] = [];
    const settings = motionSettings({ getSurfaceSlot: () => null, markProjectChanged: (l) => marks.push(l), t: (k) => k });
    settings.setEasing('easeInOutCubic');
    settings.setSpeed(1);
    expect(marks).toEqual([]);
    settings.setEasing('linear');
    settings.setEasing('linear');
    settings.setSpeed(1.25);
    expect(marks).toEqual(['Camera easing changed', 'Camera speed changed']);
    expect(settings.getSelectedEasing()).toBe('linear');
    settings.setEasing('bogus');
    expect(settings.getSelectedEasing()).toBe('easeInOutCubic');
  });
});
