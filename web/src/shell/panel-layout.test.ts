import { afterEach, describe, expect, it } from 'vitest';
import { clampPanelWidth, fitSidePanelWidths, panelBudget, readStoredPanelWidth } from './panel-layout';

afterEach(() => localStorage.clear());

describe('side-panel widths', () => {
  it.each([
    ['1000', 520],
    ['100', 240],
    ['250.6', 251],
    ['not a number', 304],
    ['', 304],
    ['   ', 304],
    ['Infinity', 304],
    [null, 304],
  ])('stored %j reads as %i', (stored, expected) => {
    if (stored !== null) localStorage.setItem('vistaroam.leftPanelWidth', stored);
    expect(readStoredPanelWidth('vistaroam.leftPanelWidth', 304)).toBe(expected);
  });

  it('rounds and clamps to 240..520', () => {
    expect([239.4, 240, 384.5, 520, 521].map(clampPanelWidth)).toEqual([240, 240, 385, 520, 520]);
  });

  it('leaves at least 552 px of the window outside the panels, never less than 480 px for both', () => {
    expect([0, 800, 960, 1180, 1920].map(panelBudget)).toEqual([480, 480, 480, 628, 1368]);
  });

  it.each([
    ['start-up in a 1180 px window: the right panel gives way', 304, 344, 'right', 304, 324],
    ['dragging the left resizer 100 px right is used up by the budget', 404, 324, 'left', 304, 324],
    ['dragging the right resizer 100 px left is used up by the budget', 304, 424, 'right', 304, 324],
    ['shrinking one panel first makes room for the other', 254, 374, 'right', 254, 374],
    ['only the giving side changes, so the sum may stay over budget', 520, 520, 'left', 240, 520],
  ] as const)('%s', (_case, left, right, giving, leftWidth, rightWidth) => {
    expect(fitSidePanelWidths(left, right, giving, 1180)).toEqual({ leftWidth, rightWidth });
  });
});
