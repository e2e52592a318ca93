import { describe, expect, it } from 'vitest';
import { animatedChartData, buildChartOption, fitCategoryAxisLabels } from './chartOption';
import { createChartImageCache, visibleScreenClipsAt, wrapScreenText } from './compositor';
import { colorWithOpacity, parseScreenColor, tableCellFill, textBackgroundFill, textBackgroundHex, textBackgroundOpacityPercent } from '../../model/screen/screenColors';
import { defaultChartStyle, defaultScreenTextStyle, defaultTableStyle, newScreenElementFields, type ScreenClip } from '../../model/screen/screenElements';
import { screenTextAnimationState } from './textAnimation';

const textClip = (over: Partial<ScreenClip> = {}): ScreenClip => ({
  id: 'screen-clip-1',
  trackId: 'screen-1',
  name: 'Name',
  start: 0,
  duration: 4,
  visible: true,
  ...newScreenElementFields({ type: 'text', name: 'Hello' }),
  ...over,
});

describe('colours', () => {
  it.each([
    ['#abc', { r: 170, g: 187, b: 204, a: 1 }],
    ['#A0B1C2', { r: 160, g: 177, b: 194, a: 1 }],
    [' RGBA(300, -4, 7.6, 0.5) ', { r: 255, g: 0, b: 8, a: 0.5 }],
    ['rgb(1, 2, 3)', { r: 1, g: 2, b: 3, a: 1 }],
    ['rgba(1, 2, 3, nope)', { r: 1, g: 2, b: 3, a: 1 }],
    ['red', { r: 5, g: 12, b: 14, a: 0.62 }],
    ['#abcd', { r: 5, g: 12, b: 14, a: 0.62 }],
  ])('parses %s', (text, color) => {
    expect(parseScreenColor(text)).toEqual(color);
  });

  it('multiplies cell opacities but lets a text background percentage replace the alpha', () => {
    expect(colorWithOpacity('rgba(255, 0, 0, 0.5)', 50)).toBe('rgba(255, 0, 0, 0.25)');
    expect(tableCellFill({ ...defaultTableStyle(), cellBackground: 'rgba(255, 0, 0, 0.5)', cellBackgroundOpacity: undefined })).toBe('rgba(255, 0, 0, 0.5)');
    const style = { ...defaultScreenTextStyle(), backgroundColor: 'rgba(10, 20, 30, 0.2)', backgroundOpacity: 80 };
    expect(textBackgroundFill(style)).toBe('rgba(10, 20, 30, 0.8)');
    expect(textBackgroundFill({ ...style, backgroundOpacity: undefined })).toBe('rgba(10, 20, 30, 0.2)');
    expect([textBackgroundHex(style), textBackgroundOpacityPercent({ ...style, backgroundOpacity: undefined })]).toEqual(['#0a141e', 20]);
  });
});

describe('text animation', () => {
  const anim = (enter: string, loop: string, exit: string, enterDuration = 0.45, exitDuration = 0.35) => ({ enter, loop, exit, enterDuration, exitDuration });

  it('caps entrance and exit at 45% of a short clip', () => {
    const clip = textClip({ duration: 0.6, textAnimation: anim('fade-up', 'none', 'fade-down') });
    // Entrance and exit are 0.27 s each: fully in at 0.27 s, untouched until 0.33 s.
    expect(screenTextAnimationState(clip, 0.27)).toMatchObject({ opacity: 1, translateY: 0 });
    expect(screenTextAnimationState(clip, 0.2).opacity).toBeLessThan(1);
    expect(screenTextAnimationState(clip, 0.33).opacity).toBe(1);
    expect(screenTextAnimationState(clip, 0.6)).toMatchObject({ opacity: 0, translateY: 18 });
  });

  it('types the text out by code points', () => {
    const clip = textClip({ duration: 10, textStyle: { ...defaultScreenTextStyle(), text: 'héllo' }, textAnimation: anim('typewriter', 'none', 'none', 1) });
    expect([0, 0.5, 0.99, 1].map((t) => screenTextAnimationState(clip, t).text)).toEqual(['h', 'hél', 'héllo', undefined]);
    const named = textClip({ duration: 10, textStyle: { ...defaultScreenTextStyle(), text: '' }, textAnimation: anim('typewriter', 'none', 'none', 1) });
    expect(screenTextAnimationState(named, 0.5).text).toBe('Na');
  });

  it.each([
    ['scale-pop', 0, { scale: 0.82, opacity: 0 }],
    ['slide-left', 0, { translateX: -34 }],
    ['blur-in', 0, { blur: 8 }],
  ])('enters with %s', (enter, t, expected) => {
    expect(screenTextAnimationState(textClip({ textAnimation: anim(enter, 'none', 'none') }), t)).toMatchObject(expected);
  });

  it('reads a stored animation without durations with the default durations', () => {
    const stored = { enter: 'slide-left', loop: 'none', exit: 'fade-down' } as ScreenClip['textAnimation'];
    const clip = textClip({ textAnimation: stored });
    const start = screenTextAnimationState(clip, 0);
    expect(Number.isFinite(start.translateX) && Number.isFinite(start.opacity)).toBe(true);
    expect(start).toMatchObject({ translateX: -34, opacity: 0 });
    // The default exit of 0.35 s: untouched before it, gone at the end.
    expect(screenTextAnimationState(clip, 3.6).opacity).toBe(1);
    const end = screenTextAnimationState(clip, 4);
    expect(end.opacity).toBe(0);
    expect(end.translateY).toBeCloseTo(18);
  });

  it('starts loops after the entrance', () => {
    const clip = textClip({ textAnimation: anim('fade-up', 'wiggle', 'none', 0.4) });
    expect(screenTextAnimationState(clip, 0.4).rotation).toBeCloseTo(0);
    expect(screenTextAnimationState(clip, 0.4 + 0.25 / 0.82).rotation).toBeCloseTo(1.4);
  });
});

describe('chart maths', () => {
  const style = (over = {}) => ({ ...defaultChartStyle(), ...over });
  const data = [{ label: 'A', value: 10 }, { label: 'B', value: 20 }];

  it.each([
    ['none returns the data', { animation: 'none' }, 0, [10, 20]],
    ['grow halfway, linear', { animation: 'grow', animationEasing: 'linear', animationDuration: 2 }, 1, [5, 10]],
    ['finished animation', { animation: 'grow', animationDuration: 1 }, 5, [10, 20]],
    ['reveal of a line chart hides unreached points', { animation: 'reveal', chartType: 'line', animationEasing: 'linear', animationDuration: 2 }, 0.5, [5, null]],
    ['stagger at the start', { animation: 'stagger', animationEasing: 'linear' }, 0, [0, 0]],
  ])('%s', (_label, over, time, values) => {
    expect(animatedChartData(data, style(over), { clipStart: 0, clipDuration: 10, time }).map((d) => d.value)).toEqual(values);
  });

  it('fits category labels by their display width', () => {
    const L = { color: '#fff', fontFamily: 'x', fontSize: 12, fontWeight: 620 };
    const chinese = fitCategoryAxisLabels(Array(5).fill('一二三四五六七八九十'), L, 360);
    expect([chinese.axisLabel, chinese.gridBottom]).toEqual([expect.objectContaining({ rotate: 35, align: 'right' }), 50]);
    const latin = fitCategoryAxisLabels(Array(5).fill('abcdefghij'), L, 360);
    expect([(latin.axisLabel as { rotate?: number }).rotate, latin.gridBottom]).toEqual([undefined, 18]);
    const crowded = fitCategoryAxisLabels(Array(20).fill('一二三四五六七八九十'), L, 360);
    expect(crowded.labels[0]).toBe('一\n二\n三\n四\n五\n六\n七\n八\n九\n十');
  });

  it('builds bar and pie options with the title fallback', () => {
    const bar = buildChartOption(data, style({ title: '' }), 'Fallback', { width: 360 }) as Record<string, any>;
    expect(bar.title.text).toBe('Fallback');
    expect(bar.series[0]).toMatchObject({ type: 'bar', data: [10, 20], barMaxWidth: 46 });
    expect(bar.grid).toMatchObject({ top: 58, bottom: 18 });
    const pie = buildChartOption(undefined, style({ chartType: 'pie' }), 'x', { animation: false }) as Record<string, any>;
    expect(pie.animation).toBe(false);
    expect(pie.series[0].data).toHaveLength(4);
    expect(pie.backgroundColor).toBe('rgba(16, 26, 27, 0.72)');
  });
});

describe('compositor layout', () => {
  it('finds clips visible at both ends of their window, on visible tracks only', () => {
    const tracks = [
      { id: 't1', name: '', visible: true, locked: false, clips: [textClip({ id: 'a', start: 2, duration: 3 }), textClip({ id: 'hidden', visible: false })] },
      { id: 't2', name: '', visible: false, locked: false, clips: [textClip({ id: 'b' })] },
    ];
    expect([2, 5, 5.01].map((t) => visibleScreenClipsAt(tracks, t).map((c) => c.id))).toEqual([['a'], ['a'], []]);
  });

  const measure = (line: string) => line.length * 10;
  it.each([
    ['words wrap greedily', 'aa bb cc', 55, ['aa bb', 'cc']],
    ['text without spaces wraps between any characters', '一二三四', 25, ['一二', '三四']],
    ['a long word stays alone', 'a verylongword b', 50, ['a', 'verylongword', 'b']],
    ['line breaks count as spaces', 'one\ntwo three', 200, ['one two three']],
  ])('%s', (_label, text, width, lines) => {
    expect(wrapScreenText(text, width, measure)).toEqual(lines);
  });

  it('renders a chart once per visual key and evicts the oldest past 80', async () => {
    const rendered: number[] = [];
    const cache = createChartImageCache(async (request) => {
      rendered.push(request.cssWidth);
      return {} as CanvasImageSource;
    });
    const chart: ScreenClip = { ...textClip(), ...newScreenElementFields({ type: 'chart', name: 'C' }) };
    for (let frame = 0; frame < 5; frame += 1) await cache.get(chart, frame, 200, 100, 2);
    expect(rendered).toEqual([100]);
    for (let w = 1; w <= 80; w += 1) await cache.get(chart, 0, 200 + w, 100, 2);
    expect(cache.entries.size).toBe(80);
    await cache.get(chart, 0, 200, 100, 2);
    expect(rendered).toHaveLength(82);
  });
});
