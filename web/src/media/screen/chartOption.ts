// Chart elements as ECharts options: the animated data at a time, the
// category-axis label fitting and the whole option.
import { chartBackgroundFill, clampNumber, colorWithOpacity } from '../../model/screen/screenColors';
import { chartDataOrSample, type ChartDatum, type ScreenChartStyle } from '../../model/screen/screenElements';

export interface ChartTiming {
  clipStart?: number;
  clipDuration?: number;
  time?: number;
}

export interface AnimatedDatum {
  label: string;
  value: number | null;
}

const easings: Record<string, (p: number) => number> = {
  linear: (p) => p,
  easeOutQuint: (p) => 1 - (1 - p) ** 5,
  easeOutCubic: (p) => 1 - (1 - p) ** 3,
};
const easingOf = (name: string | undefined) => easings[name ?? ''] ?? easings.easeOutCubic;

export function animatedChartData(data: readonly ChartDatum[] | undefined, style: Pick<ScreenChartStyle, 'animation' | 'animationDuration' | 'animationEasing' | 'chartType'>, timing: ChartTiming = {}): AnimatedDatum[] {
  const items = chartDataOrSample(data);
  if (!style.animation || style.animation === 'none') return items;
  const rawDuration = style.animationDuration === undefined ? 1.2 : Number.isFinite(style.animationDuration) ? style.animationDuration : 0.15;
  const D = clampNumber(rawDuration, 0.15, Math.max(0.15, timing.clipDuration ?? 1.2));
  const elapsed = timing.time === undefined ? D : clampNumber(timing.time - (timing.clipStart ?? 0), 0, D);
  const ease = easingOf(style.animationEasing);
  const k = ease(clampNumber(elapsed / D, 0, 1));
  if (k >= 0.999) return items;
  const n = items.length;
  if (style.animation === 'grow') return items.map((item) => ({ label: item.label, value: item.value * k }));
  if (style.animation === 'stagger') {
    const m = n > 1 ? Math.min(0.18, 0.56 / n) : 0;
    const span = Math.max(0.24, 1 - m * (n - 1));
    return items.map((item, i) => ({ label: item.label, value: item.value * ease(clampNumber((k - i * m) / span, 0, 1)) }));
  }
  const r = k * n;
  return items.map((item, i) => {
    const g = clampNumber(r - i, 0, 1);
    if (style.chartType === 'line' && g <= 0) return { label: item.label, value: null };
    return { label: item.label, value: item.value * ease(g) };
  });
}

export interface LabelStyle {
  color: string;
  fontFamily: string;
  fontSize: number;
  fontWeight: number;
}

const isWide = (code: number) => (code >= 0x4e00 && code <= 0x9fff) || (code >= 0x3000 && code <= 0x303f) || (code >= 0xff00 && code <= 0xffef);
const labelWidth = (label: string) => [...label].reduce((sum, ch) => sum + (isWide(ch.codePointAt(0)!) ? 1.06 : 0.62), 0);

export function fitCategoryAxisLabels(labels: readonly string[], labelStyle: LabelStyle, width = 360) {
  const n = Math.max(1, labels.length);
  const slot = Math.max(120, width - 72) / n;
  const longest = labels.reduce((max, label) => Math.max(max, labelWidth(label)), 0);
  const need = longest * labelStyle.fontSize * 0.58;
  const base = { ...labelStyle, interval: 0, hideOverlap: false, margin: 8 };
  const clampRound = (v: number, lo: number, hi: number) => clampNumber(Math.round(v), lo, hi);
  if (need <= 0.92 * slot) return { axisLabel: base, labels: [...labels], gridBottom: 18 };
  if (need <= 1.85 * slot || n <= 8)
    return { axisLabel: { ...base, rotate: 35, align: 'right', verticalAlign: 'middle' }, labels: [...labels], gridBottom: clampRound(0.42 * need + 1.6 * labelStyle.fontSize, 42, 92) };
  if (need <= 3.1 * slot || n <= 16)
    return { axisLabel: { ...base, rotate: 62, align: 'right', verticalAlign: 'middle' }, labels: [...labels], gridBottom: clampRound(0.68 * need + 1.4 * labelStyle.fontSize, 58, 128) };
  return {
    axisLabel: { ...base, rotate: 0, align: 'center' },
    labels: labels.map((label) => ([...label].length > 1 ? [...label].join('\n') : label)),
    gridBottom: clampRound(longest * labelStyle.fontSize * 0.82, 72, 150),
  };
}

export interface ChartOptionSettings extends ChartTiming {
  animation?: boolean;
  width?: number;
  height?: number;
}

export function buildChartOption(data: readonly ChartDatum[] | undefined, style: ScreenChartStyle, fallbackTitle: string, options: ChartOptionSettings = {}) {
  const items = animatedChartData(data, style, options);
  const labels = items.map((item) => item.label);
  const values = items.map((item) => item.value);
  const title = style.title || fallbackTitle;
  const M = { color: style.textColor, fontFamily: style.fontFamily, fontSize: style.fontSize, fontWeight: style.fontWeight };
  const L: LabelStyle = { color: colorWithOpacity(style.textColor, 78), fontFamily: style.fontFamily, fontSize: Math.max(10, Math.round(style.fontSize * 0.62)), fontWeight: 620 };
  const G = {
    type: 'linear',
    x: 0,
    y: 0,
    x2: 0,
    y2: 1,
    colorStops: [
      { offset: 0, color: style.secondaryColor },
      { offset: 1, color: style.primaryColor },
    ],
  };
  const common = {
    backgroundColor: chartBackgroundFill(style),
    animation: options.animation ?? true,
    color: [style.primaryColor, style.secondaryColor, '#f4c95d', '#ff7d7d', '#a78bfa', '#6ee7b7'],
    textStyle: M,
    title: title ? { text: title, left: 16, top: 12, textStyle: M } : undefined,
    tooltip: { show: false },
    legend: style.showLegend ? { show: true, right: 14, top: 14, itemWidth: 10, itemHeight: 10, textStyle: L } : { show: false },
  };
  if (style.chartType === 'pie') {
    return {
      ...common,
      series: [
        {
          name: title || 'Chart',
          type: 'pie',
          radius: ['34%', '64%'],
          center: ['50%', '56%'],
          avoidLabelOverlap: true,
          data: items.map((item) => ({ name: item.label, value: item.value ?? 0 })),
          label: { color: style.textColor, fontFamily: style.fontFamily, fontSize: Math.max(10, Math.round(style.fontSize * 0.68)), fontWeight: 680 },
          labelLine: { lineStyle: { color: colorWithOpacity(style.textColor, 58) } },
          itemStyle: { borderColor: colorWithOpacity(style.backgroundColor, 82), borderWidth: 2 },
        },
      ],
    };
  }
  const fitted = fitCategoryAxisLabels(labels, L, options.width);
  const series =
    style.chartType === 'line'
      ? {
          name: title || 'Value',
          type: 'line',
          data: values,
          smooth: true,
          symbol: 'circle',
          symbolSize: 7,
          lineStyle: { width: 3, color: style.primaryColor },
          itemStyle: { color: style.secondaryColor },
          areaStyle: { color: G, opacity: 0.28 },
        }
      : { name: title || 'Value', type: 'bar', data: values.map((v) => v ?? 0), barMaxWidth: 46, itemStyle: { color: G, borderRadius: [7, 7, 2, 2] } };
  return {
    ...common,
    grid: { left: 18, right: 18, top: title ? 58 : 22, bottom: fitted.gridBottom, containLabel: true },
    xAxis: {
      type: 'category',
      data: fitted.labels,
      axisLabel: fitted.axisLabel,
      axisLine: { lineStyle: { color: style.axisColor } },
      axisTick: { show: false },
      splitLine: { show: false },
    },
    yAxis: {
      type: 'value',
      axisLabel: L,
      axisLine: { show: false },
      axisTick: { show: false },
      splitLine: { lineStyle: { color: colorWithOpacity(style.axisColor, 18) } },
    },
    series: [series],
  };
}
