import { describe, expect, it } from 'vitest';
import {
  applyChartPreset,
  applyTablePreset,
  applyTextPreset,
  chartDataFromText,
  chartDataOrSample,
  chartDataToText,
  defaultChartStyle,
  defaultScreenTextStyle,
  defaultTableStyle,
  editStyleProperty,
  newScreenElementFields,
  normalizeTableData,
  readChartData,
  readTableData,
  resizeTableData,
  screenChartStylePresets,
  screenTableStylePresets,
  screenTextPresets,
  SERIF_FAMILY,
  tableDataFromText,
  tableDataToText,
} from './screenElements';

describe('table and chart text conversions', () => {
  it.each([
    ['comma cells, blank line dropped, cells trimmed', 'a,b\n\n c , d ', [['a', 'b'], ['c', 'd']]],
    ['a TAB wins over commas', 'x\ty,z', [['x', 'y,z']]],
    ['CR LF lines, a line of empty cells dropped', 'h1,h2\r\n , \r\n1,2', [['h1', 'h2'], ['1', '2']]],
  ])('tableDataFromText: %s', (_label, text, rows) => {
    expect(tableDataFromText(text)).toEqual(rows);
  });

  it.each([
    ['empty label dropped, missing or bad value is 0', 'North,12\nSouth\n,5\nEast,abc', [{ label: 'North', value: 12 }, { label: 'South', value: 0 }, { label: 'East', value: 0 }]],
    ['TAB separated with decimals', 'A\t1.5\r\nB\t-2', [{ label: 'A', value: 1.5 }, { label: 'B', value: -2 }]],
  ])('chartDataFromText: %s', (_label, text, data) => {
    expect(chartDataFromText(text)).toEqual(data);
  });

  it('pads ragged rows, falls back to the sample, and resizes keeping what exists', () => {
    expect(normalizeTableData([['a'], ['b', 'c', 'd']])).toEqual([['a', '', ''], ['b', 'c', 'd']]);
    expect(tableDataToText([])).toBe('区域\t指标\t变化\n上游\t降水\t+12%\n中游\t绿洲\t稳定');
    const grid = [['1', '2', '3'], ['4', '5', '6'], ['7', '8', '9']];
    expect(resizeTableData(grid, 2, 4)).toEqual([['1', '2', '3', ''], ['4', '5', '6', '']]);
    expect(resizeTableData([], 1, 2)).toEqual([['区域', '指标']]);
    expect(chartDataToText(undefined)).toBe('A,42\nB,68\nC,55\nD,81');
    expect(chartDataFromText(chartDataToText([{ label: '北', value: 3.25 }]))).toEqual([{ label: '北', value: 3.25 }]);
  });

  it.each([
    ['an object', {}],
    ['a list holding null', [null]],
    ['a list of texts', ['a', 'b']],
    ['a text', 'a,b'],
    ['a row among good ones that is an object', [['a'], { 0: 'b' }]],
  ])('table data that is %s reads as absent: the sample is shown, nothing throws', (_label, stored) => {
    expect(readTableData(stored)).toBeUndefined();
    expect(normalizeTableData(stored)).toEqual(normalizeTableData(undefined));
    expect(tableDataToText(stored)).toBe(tableDataToText(undefined));
    expect(resizeTableData(stored, 1, 1)).toEqual([['区域']]);
  });

  it.each([
    ['an object', {}],
    ['a list holding null', [null]],
    ['an entry without a number', [{ label: 'A', value: 'many' }]],
    ['an infinite value', [{ label: 'A', value: Infinity }]],
  ])('chart data that is %s reads as absent', (_label, stored) => {
    expect(readChartData(stored)).toBeUndefined();
    expect(chartDataOrSample(stored)).toEqual(chartDataOrSample(undefined));
    expect(chartDataToText(stored)).toBe(chartDataToText(undefined));
  });

  it('reads table cells that are numbers as text and other cells as empty', () => {
    expect(readTableData([['a', 1, true, null, { b: 1 }]])).toEqual([['a', '1', 'true', '', '']]);
  });
});

describe('presets', () => {
  it('lists the presets in order with their fixed looks', () => {
    expect(screenTextPresets.map((p) => p.id)).toEqual([
      'plain', 'clean', 'caption', 'white-stroke', 'yellow-hit', 'red-alert', 'blue-pop', 'pink-live', 'eco-green',
      'docu-sub', 'gold-title', 'black-card', 'white-card', 'solid-yellow', 'rose-card', 'orange-edge', 'neon-cut',
    ]);
    expect(screenTableStylePresets.map((p) => p.id)).toEqual(['clean', 'dark', 'paper', 'blueprint', 'warning']);
    expect(screenChartStylePresets.map((p) => p.id)).toEqual(['studio', 'ocean', 'warm', 'paper']);
    expect(screenTextPresets.every((p) => !('text' in p.style) && !('backgroundOpacity' in p.style) && p.style.align === 'center')).toBe(true);
    expect(defaultTableStyle()).toEqual(screenTableStylePresets[0].style);
  });

  it('a text preset keeps the text and the element background opacity', () => {
    const gold = screenTextPresets.find((p) => p.id === 'gold-title')!;
    const styled = applyTextPreset({ ...defaultScreenTextStyle(), text: 'Hello', backgroundOpacity: 0 }, gold);
    expect(styled).toMatchObject({ text: 'Hello', fontSize: 48, fontWeight: 850, fontFamily: SERIF_FAMILY, presetId: 'gold-title', backgroundOpacity: 0 });
  });

  it('a chart preset keeps type and title; a table preset replaces the style; a single edit marks custom', () => {
    const pie = { ...defaultChartStyle(), chartType: 'pie' as const, title: 'Share', animation: 'grow' as const };
    expect(applyChartPreset(pie, screenChartStylePresets[3])).toMatchObject({ chartType: 'pie', title: 'Share', animation: 'grow', presetId: 'paper', primaryColor: '#2f876f' });
    expect(applyTablePreset(screenTableStylePresets[2])).toMatchObject({ presetId: 'paper', fontFamily: SERIF_FAMILY, borderWidth: 1 });
    expect(editStyleProperty(defaultChartStyle(), 'fontSize', 30)).toMatchObject({ fontSize: 30, presetId: 'custom' });
  });

  it('new elements get their kind defaults; a subtitle sits low with an invisible background', () => {
    expect(newScreenElementFields({ type: 'subtitle', name: 's', text: '你好' })).toMatchObject({
      type: 'text',
      role: 'subtitle',
      transform: { x: 0.5, y: 0.86, width: 0.76, height: 0.12, rotation: 0, opacity: 1 },
      textStyle: { text: '你好', fontSize: 36, fontWeight: 700, showBackground: false, backgroundOpacity: 0, outlineWidth: 2 },
    });
    expect(newScreenElementFields({ type: 'chart', name: 'Rain' }).chartStyle!.title).toBe('Rain');
    expect(newScreenElementFields({ type: 'image', name: 'i', assetId: 'asset-3' })).toMatchObject({ imageStyle: { assetId: 'asset-3' }, transform: { width: 0.34, height: 0.26 } });
  });
});
