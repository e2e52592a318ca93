import { act } from 'react';
import { describe, expect, it } from 'vitest';
import { createMovableIslandMount } from '../../kit/islands';
import { MotionControls } from './MotionControls';
import { motionSettings } from './motionSettings';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

/** Sets a control's value the way the browser does, past React's own value tracking. */
function typeValue(control: HTMLInputElement | HTMLSelectElement, value: string, eventType: string) {
  const prototype = Object.getPrototypeOf(control) as object;
  Object.getOwnPropertyDescriptor(prototype, 'value')!.set!.call(control, value);
  control.dispatchEvent(new Event(eventType, { bubbles: true }));
}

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

  it('renders the island into its slot and passes control changes on', () => {
    const slot = document.createElement('div');
    document.body.append(slot);
    const marks: string[] = [];
    const settings = motionSettings({
      getSurfaceSlot: (name) => (name === 'cameraMotionControls' ? slot : null),
      mountMotionControls: createMovableIslandMount(MotionControls),
      markProjectChanged: (label) => marks.push(label),
      t: (key) => `<${key}>`,
    });
    act(() => settings.render());
    const range = slot.querySelector<HTMLInputElement>('.settings-controls input#speedControl')!;
    const select = slot.querySelector<HTMLSelectElement>('.settings-controls select#easingSelect')!;
    expect([range.type, range.min, range.max, range.step, range.value]).toEqual(['range', '0.25', '2', '0.05', '1']);
    expect([...select.options].map((o) => [o.value, o.textContent])).toEqual([
      ['easeInOutCubic', '<easeInOutCubic>'],
      ['linear', '<linear>'],
    ]);
    expect(select.value).toBe('easeInOutCubic');
    expect(slot.textContent).toContain('<shotSpeed>');
    expect(slot.textContent).toContain('<easing>');

    act(() => typeValue(range, '1.5', 'input'));
    act(() => typeValue(select, 'linear', 'change'));
    expect(settings.getSpeed()).toBe(1.5);
    expect(settings.getSelectedEasing()).toBe('linear');
    expect([range.value, select.value]).toEqual(['1.5', 'linear']);
    expect(marks).toEqual(['Camera speed changed', 'Camera easing changed']);
    act(() => settings.render());
    expect(slot.querySelectorAll('#speedControl')).toHaveLength(1);
    slot.remove();
  });
});
