import { afterEach, describe, expect, it } from 'vitest';
import * as dom from './dom-helpers';

afterEach(() => {
  document.body.innerHTML = '';
});

describe('DOM helpers', () => {
  it('act on the first match only', () => {
    document.body.innerHTML = '<input class="f" value=" one "><input class="f" value="two"><p class="t">a</p>';
    expect(dom.readTrimmedField('.f')).toBe('one');
    dom.writeFieldValue('.f', 'changed');
    expect(dom.queryElements<HTMLInputElement>('.f').map((input) => input.value)).toEqual(['changed', 'two']);
    dom.toggleElementClass('.t', 'on', true);
    dom.setTextOf('.t', 'b');
    expect(document.body.querySelector('.t')?.outerHTML).toBe('<p class="t on">b</p>');
  });

  it('do nothing, and read empty values, when nothing matches', () => {
    const calls = () => {
      dom.setTextOf('#none', 'x');
      dom.writeFieldValue('#none', 'x');
      dom.setElementDisabled('#none', true);
      dom.toggleElementClass('#none', 'x');
      dom.focusElement('#none');
      dom.setElementClassName('#none', 'x');
      dom.resetFormElement('#none');
      dom.clearElementSize(null);
      dom.setElementPixelSize(undefined, 1, 1);
    };
    expect(calls).not.toThrow();
    expect([dom.readFieldValue('#none'), dom.readChecked('#none'), dom.queryElement('#none')]).toEqual(['', false, null]);
  });

  it('sets whole-pixel sizes and clears every inline size', () => {
    const box = document.createElement('div');
    box.style.minWidth = '3px';
    box.style.maxHeight = '4px';
    dom.setElementPixelSize(box, 100.6, 50.2);
    expect([box.style.width, box.style.height]).toEqual(['101px', '50px']);
    dom.clearElementSize(box);
    expect(box.getAttribute('style')).toBe('');
  });
});
