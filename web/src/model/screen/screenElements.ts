// On-screen elements: the ScreenClip record, its styles and their defaults,
// the preset lists the inspector offers, and the conversions between table or
// chart data and the inspector's editable text.
import { isRecord, scalarText } from '../../json/records';
import { finiteOr } from '../numeric';
import type { TimelineClip } from '../timeline/timelineModel';

export type ScreenClipType = 'text' | 'table' | 'chart' | 'image';

export interface ScreenTransform {
  x: number;
  y: number;
  width: number;
  height: number;
  rotation: number;
  opacity: number;
}

export interface ScreenTextStyle {
  presetId: string;
  text: string;
  fontFamily: string;
  fontSize: number;
  fontWeight: number;
  color: string;
  backgroundColor: string;
  backgroundOpacity?: number;
  showBackground: boolean;
  outlineColor: string;
  outlineWidth: number;
  align: 'left' | 'center' | 'right';
}

export interface ScreenTextAnimation {
  enter: string;
  loop: string;
  exit: string;
  enterDuration: number;
  exitDuration: number;
}

export interface ScreenTableStyle {
  presetId: string;
  fontFamily: string;
  fontSize: number;
  fontWeight: number;
  textColor: string;
  headerTextColor: string;
  cellBackground: string;
  cellBackgroundOpacity?: number;
  headerBackground: string;
  headerBackgroundOpacity?: number;
  borderColor: string;
  borderWidth: number;
}

export type ChartType = 'bar' | 'line' | 'pie';
export type ChartAnimation = 'none' | 'grow' | 'stagger' | 'reveal';
export type ChartEasing = 'linear' | 'easeOutCubic' | 'easeOutQuint';

export interface ScreenChartStyle {
  presetId: string;
  chartType: ChartType;
  animation: ChartAnimation;
  animationDuration: number;
  animationEasing: ChartEasing;
  title: string;
  fontFamily: string;
  fontSize: number;
  fontWeight: number;
  textColor: string;
  primaryColor: string;
  secondaryColor: string;
  backgroundColor: string;
  backgroundOpacity?: number;
  axisColor: string;
  showLegend: boolean;
}

export interface ChartDatum {
  label: string;
  value: number;
}

export interface ScreenImageStyle {
  assetId: string;
}

export interface ScreenClip extends TimelineClip {
  type: ScreenClipType;
  role?: 'subtitle';
  narrationText?: string;
  narrationAssetId?: string;
  transform: ScreenTransform;
  textStyle?: ScreenTextStyle;
  textAnimation?: ScreenTextAnimation;
  tableStyle?: ScreenTableStyle;
  tableData?: string[][];
  chartStyle?: ScreenChartStyle;
  chartData?: ChartDatum[];
  imageStyle?: ScreenImageStyle;
}

/** Whether a timeline clip record is an on-screen element (it has a transform). */
export function isScreenClip(clip: object): clip is ScreenClip {
  const record = clip as Partial<ScreenClip>;
  return typeof record.id === 'string' && typeof record.transform === 'object' && record.transform !== null;
}

export interface ScreenStylePreset<S> {
  id: string;
  label: string;
  previewText?: string;
  style: Partial<S>;
}

export const SANS_FAMILY = "'Noto Sans SC', 'Source Han Sans SC', 'Microsoft YaHei UI', sans-serif";
export const SERIF_FAMILY = "'Noto Serif SC', 'Source Han Serif SC', 'Noto Sans SC', serif";

export const defaultTextAnimation = (): ScreenTextAnimation => ({
  enter: 'none',
  loop: 'none',
  exit: 'none',
  enterDuration: 0.45,
  exitDuration: 0.35,
});

export const defaultScreenTextStyle = (): ScreenTextStyle => ({
  presetId: 'clean',
  text: 'Text',
  fontFamily: '"Noto Sans SC", Inter, sans-serif',
  fontSize: 42,
  fontWeight: 800,
  color: '#f4fbf8',
  backgroundColor: 'rgba(5, 12, 14, 0.62)',
  backgroundOpacity: 62,
  showBackground: false,
  outlineColor: '#071113',
  outlineWidth: 4,
  align: 'center',
});

const transform = (x: number, y: number, width: number, height: number): ScreenTransform => ({
  x,
  y,
  width,
  height,
  rotation: 0,
  opacity: 1,
});

export const defaultScreenTransforms = {
  text: () => transform(0.5, 0.24, 0.42, 0.12),
  image: () => transform(0.5, 0.5, 0.34, 0.26),
  table: () => transform(0.5, 0.5, 0.46, 0.26),
  chart: () => transform(0.5, 0.5, 0.46, 0.32),
};

export const subtitleTransform = (): ScreenTransform => ({ ...defaultScreenTransforms.text(), y: 0.86, width: 0.76, height: 0.12 });

type TextPresetRow = [string, string, string, 'sans' | 'serif', number, number, string, string, boolean, string, number];
const textPresetRows: TextPresetRow[] = [
  ['plain', 'Plain', 'T', 'sans', 40, 700, '#f4fbf8', 'rgba(0, 0, 0, 0)', false, '#000000', 0],
  ['clean', 'Clean', 'T', 'sans', 42, 800, '#f4fbf8', 'rgba(5, 12, 14, 0.62)', false, '#071113', 4],
  ['caption', 'Caption', '字', 'sans', 36, 800, '#ffffff', 'rgba(5, 12, 14, 0.72)', true, '#11191c', 2],
  ['white-stroke', 'Stroke', 'T', 'sans', 44, 900, '#ffffff', 'rgba(0, 0, 0, 0)', false, '#080b0d', 6],
  ['yellow-hit', 'Yellow', 'T', 'sans', 46, 900, '#ffdd1e', 'rgba(0, 0, 0, 0)', false, '#151515', 5],
  ['red-alert', 'Red', 'T', 'sans', 44, 900, '#fff1ef', 'rgba(255, 83, 92, 0.18)', false, '#ff6c6f', 5],
  ['blue-pop', 'Blue', 'T', 'sans', 42, 900, '#55b8ff', 'rgba(4, 15, 22, 0.58)', false, '#f7fbff', 2],
  ['pink-live', 'Pink', 'T', 'sans', 42, 900, '#ff4f9a', 'rgba(0, 0, 0, 0)', false, '#ffe6ef', 3],
  ['eco-green', 'Eco', 'T', 'sans', 42, 900, '#59ec94', 'rgba(0, 0, 0, 0)', false, '#04150c', 5],
  ['docu-sub', 'Docu', '地', 'serif', 34, 760, '#f4ead2', 'rgba(10, 9, 7, 0.54)', true, '#17100a', 2],
  ['gold-title', 'Gold', 'T', 'serif', 48, 850, '#ffe6a3', 'rgba(12, 10, 5, 0)', false, '#5c3313', 4],
  ['black-card', 'Black', 'T', 'sans', 40, 850, '#ffffff', 'rgba(0, 0, 0, 0.78)', true, '#000000', 0],
  ['white-card', 'White', 'T', 'sans', 40, 850, '#0b0f12', 'rgba(255, 255, 255, 0.92)', true, '#ffffff', 0],
  ['solid-yellow', 'Block', 'T', 'sans', 42, 900, '#101010', '#ffe100', true, '#ffe100', 0],
  ['rose-card', 'Rose', 'T', 'sans', 42, 900, '#fff9fb', 'rgba(186, 80, 96, 0.9)', true, '#6b1d2b', 1],
  ['orange-edge', 'Hot', 'T', 'sans', 46, 900, '#ffdc45', 'rgba(0, 0, 0, 0)', false, '#ff4b16', 5],
  ['neon-cut', 'Neon', 'T', 'sans', 44, 900, '#67f58d', 'rgba(0, 0, 0, 0.62)', false, '#071113', 4],
];
const family = (kind: 'sans' | 'serif') => (kind === 'serif' ? SERIF_FAMILY : SANS_FAMILY);

export const screenTextPresets: ScreenStylePreset<ScreenTextStyle>[] = textPresetRows.map(
  ([id, label, previewText, font, fontSize, fontWeight, color, backgroundColor, showBackground, outlineColor, outlineWidth]) => ({
    id,
    label,
    previewText,
    style: {
      presetId: id,
      fontFamily: family(font),
      fontSize,
      fontWeight,
      color,
      backgroundColor,
      showBackground,
      outlineColor,
      outlineWidth,
      align: 'center',
    },
  }),
);

type TablePresetRow = [string, string, number, number, string, string, string, number, string, number, string];
const tablePresetRows: TablePresetRow[] = [
  ['clean', 'Clean', 22, 700, '#edf7f4', '#061012', '#152021', 78, '#66d8ca', 100, '#475655'],
  ['dark', 'Dark', 22, 760, '#f5fbff', '#f5fbff', '#111619', 72, '#030607', 88, '#515b60'],
  ['paper', 'Paper', 22, 720, '#18201f', '#111815', '#fff6da', 90, '#f1d48a', 96, '#8e7445'],
  ['blueprint', 'Blue', 21, 760, '#dff6ff', '#07141d', '#0e2c3a', 74, '#83d8ff', 96, '#4e8daa'],
  ['warning', 'Warn', 22, 820, '#fff6e6', '#231005', '#331d12', 76, '#ffb15c', 96, '#b5753c'],
];

export const screenTableStylePresets: ScreenStylePreset<ScreenTableStyle>[] = tablePresetRows.map(
  ([id, label, fontSize, fontWeight, textColor, headerTextColor, cellBackground, cellBackgroundOpacity, headerBackground, headerBackgroundOpacity, borderColor]) => ({
    id,
    label,
    style: {
      presetId: id,
      fontFamily: family(id === 'paper' ? 'serif' : 'sans'),
      fontSize,
      fontWeight,
      textColor,
      headerTextColor,
      cellBackground,
      cellBackgroundOpacity,
      headerBackground,
      headerBackgroundOpacity,
      borderColor,
      borderWidth: 1,
    },
  }),
);

type ChartPresetRow = [string, string, number, string, string, string, string, number, string];
const chartPresetRows: ChartPresetRow[] = [
  ['studio', 'Studio', 760, '#edf7f4', '#66d8ca', '#89b9ff', '#101a1b', 72, '#7c908e'],
  ['ocean', 'Ocean', 760, '#eaf8ff', '#65cfff', '#70e5c3', '#071824', 72, '#5e8191'],
  ['warm', 'Warm', 780, '#fff5e6', '#ffb15c', '#ff756f', '#22130d', 72, '#a87a58'],
  ['paper', 'Paper', 720, '#1a2421', '#2f876f', '#c58a2b', '#fff7dc', 92, '#9a8052'],
];

export const screenChartStylePresets: ScreenStylePreset<ScreenChartStyle>[] = chartPresetRows.map(
  ([id, label, fontWeight, textColor, primaryColor, secondaryColor, backgroundColor, backgroundOpacity, axisColor]) => ({
    id,
    label,
    style: {
      presetId: id,
      fontFamily: family(id === 'paper' ? 'serif' : 'sans'),
      fontSize: 20,
      fontWeight,
      textColor,
      primaryColor,
      secondaryColor,
      backgroundColor,
      backgroundOpacity,
      axisColor,
      showLegend: true,
    },
  }),
);

export const defaultTableStyle = (): ScreenTableStyle => ({ ...(screenTableStylePresets[0].style as ScreenTableStyle) });

export const defaultChartStyle = (): ScreenChartStyle => ({
  presetId: 'studio',
  chartType: 'bar',
  animation: 'none',
  animationDuration: 1.2,
  animationEasing: 'easeOutCubic',
  title: 'Chart',
  fontFamily: SANS_FAMILY,
  fontSize: 20,
  fontWeight: 760,
  textColor: '#edf7f4',
  primaryColor: '#66d8ca',
  secondaryColor: '#89b9ff',
  backgroundColor: '#101a1b',
  backgroundOpacity: 72,
  axisColor: '#7c908e',
  showLegend: true,
});

export const sampleTableData = (): string[][] => [
  ['区域', '指标', '变化'],
  ['上游', '降水', '+12%'],
  ['中游', '绿洲', '稳定'],
];

export const sampleChartData = (): ChartDatum[] => [
  { label: 'A', value: 42 },
  { label: 'B', value: 68 },
  { label: 'C', value: 55 },
  { label: 'D', value: 81 },
];

export const screenTextEnterAnimations = ['none', 'fade-up', 'scale-pop', 'slide-left', 'typewriter', 'blur-in'] as const;
export const screenTextLoopAnimations = ['none', 'float', 'pulse', 'glow', 'wiggle'] as const;
export const screenTextExitAnimations = ['none', 'fade-down', 'scale-out', 'slide-right', 'blur-out'] as const;
export const chartAnimations: ChartAnimation[] = ['none', 'grow', 'stagger', 'reveal'];

/**
 * Table rows as stored: a list of rows, each a list of cells (numbers and
 * booleans read as their text, other cells as empty). Anything else, a row that
 * is not a list included, counts as no table data.
 */
export function readTableData(value: unknown): string[][] | undefined {
  if (!Array.isArray(value)) return undefined;
  const rows: string[][] = [];
  for (const row of value) {
    if (!Array.isArray(row)) return undefined;
    rows.push(row.map(scalarText));
  }
  return rows;
}

/** Chart entries as stored: a list of {label, value} with a finite value; anything else counts as no chart data. */
export function readChartData(value: unknown): ChartDatum[] | undefined {
  if (!Array.isArray(value)) return undefined;
  const entries: ChartDatum[] = [];
  for (const entry of value) {
    const value = isRecord(entry) ? finiteOr(entry.value, undefined) : undefined;
    if (!isRecord(entry) || value === undefined) return undefined;
    entries.push({ label: scalarText(entry.label), value });
  }
  return entries;
}

export function normalizeTableData(tableData: unknown): string[][] {
  const rows = readTableData(tableData);
  if (!rows || rows.length === 0) return sampleTableData();
  const columns = Math.max(1, ...rows.map((row) => row.length));
  return rows.map((row) => Array.from({ length: columns }, (_, i) => row[i] ?? ''));
}

export function chartDataOrSample(chartData: unknown): ChartDatum[] {
  const entries = readChartData(chartData);
  return !entries || entries.length === 0 ? sampleChartData() : entries;
}

export const tableDataToText = (tableData: unknown): string =>
  normalizeTableData(tableData)
    .map((row) => row.join('\t'))
    .join('\n');

const splitCells = (line: string) => (line.includes('\t') ? line.split('\t') : line.split(',')).map((cell) => cell.trim());

export const tableDataFromText = (text: string): string[][] =>
  text
    .split(/\r?\n/)
    .map(splitCells)
    .filter((row) => row.some((cell) => cell !== ''));

export function resizeTableData(tableData: unknown, rows: number, columns: number): string[][] {
  const source = normalizeTableData(tableData);
  return Array.from({ length: rows }, (_, r) => Array.from({ length: columns }, (_, c) => source[r]?.[c] ?? ''));
}

export const chartDataToText = (chartData: unknown): string =>
  chartDataOrSample(chartData)
    .map((entry) => `${entry.label},${entry.value}`)
    .join('\n');

export function chartDataFromText(text: string): ChartDatum[] {
  const entries: ChartDatum[] = [];
  for (const line of text.split(/\r?\n/)) {
    const [label = '', raw] = splitCells(line);
    if (label === '') continue;
    const value = raw === undefined || raw === '' ? 0 : Number(raw);
    entries.push({ label, value: Number.isFinite(value) ? value : 0 });
  }
  return entries;
}

/** The text style after a preset: the preset's look over the current style, keeping the text (and backgroundOpacity, which presets lack). */
export const applyTextPreset = (style: ScreenTextStyle, preset: ScreenStylePreset<ScreenTextStyle>): ScreenTextStyle => ({
  ...style,
  ...preset.style,
  text: style.text,
});

/** A table preset replaces the whole style. */
export const applyTablePreset = (preset: ScreenStylePreset<ScreenTableStyle>): ScreenTableStyle => ({ ...(preset.style as ScreenTableStyle) });

/** A chart preset changes the look only: chart type, animation and title stay. */
export const applyChartPreset = (style: ScreenChartStyle, preset: ScreenStylePreset<ScreenChartStyle>): ScreenChartStyle => ({
  ...style,
  ...preset.style,
});

/** A single edited property leaves the preset behind. */
export const editStyleProperty = <S extends { presetId: string }, K extends keyof S>(style: S, key: K, value: S[K]): S => ({
  ...style,
  [key]: value,
  presetId: 'custom',
});

export type NewScreenElement =
  | { type: 'text'; name: string }
  | { type: 'subtitle'; name: string; text: string }
  | { type: 'table'; name: string }
  | { type: 'chart'; name: string }
  | { type: 'image'; name: string; assetId: string };

/** The look of a new element (everything but id, track and timing). */
export function newScreenElementFields(spec: NewScreenElement): Omit<ScreenClip, keyof TimelineClip> {
  switch (spec.type) {
    case 'text':
      return { type: 'text', transform: defaultScreenTransforms.text(), textStyle: { ...defaultScreenTextStyle(), text: spec.name }, textAnimation: defaultTextAnimation() };
    case 'subtitle':
      return {
        type: 'text',
        role: 'subtitle',
        transform: subtitleTransform(),
        textStyle: { ...defaultScreenTextStyle(), text: spec.text, fontSize: 36, fontWeight: 700, showBackground: false, backgroundOpacity: 0, outlineWidth: 2 },
        textAnimation: defaultTextAnimation(),
      };
    case 'table':
      return { type: 'table', transform: defaultScreenTransforms.table(), tableData: sampleTableData(), tableStyle: defaultTableStyle() };
    case 'chart':
      return { type: 'chart', transform: defaultScreenTransforms.chart(), chartData: sampleChartData(), chartStyle: { ...defaultChartStyle(), title: spec.name } };
    case 'image':
      return { type: 'image', transform: defaultScreenTransforms.image(), imageStyle: { assetId: spec.assetId } };
  }
}

const SCREEN_CLIP_TYPES: ReadonlySet<string> = new Set<ScreenClipType>(['text', 'table', 'chart', 'image']);
const isScreenClipType = (type: unknown): type is ScreenClipType => typeof type === 'string' && SCREEN_CLIP_TYPES.has(type);

/**
 * A stored style: its fields of the default's type, others from the default;
 * an optional field that is absent stays absent (older documents lack the
 * opacities, and their colours then carry their own). Not an object gives none.
 */
function readStyle<S extends object>(value: unknown, defaults: S, optional: readonly (keyof S)[] = []): S | undefined {
  if (!isRecord(value)) return undefined;
  const style: Record<string, unknown> = { ...value };
  for (const [key, fallback] of Object.entries(defaults)) {
    const stored = style[key];
    if (stored === undefined && optional.includes(key as keyof S)) continue;
    const usable = typeof stored === typeof fallback && (typeof stored !== 'number' || Number.isFinite(stored));
    if (!usable) style[key] = fallback;
  }
  return style as S;
}

function readTransform(value: unknown, fallback: ScreenTransform): ScreenTransform {
  const stored = isRecord(value) ? value : {};
  const field = (key: keyof ScreenTransform) => finiteOr(stored[key], fallback[key]);
  return { x: field('x'), y: field('y'), width: field('width'), height: field('height'), rotation: field('rotation'), opacity: field('opacity') };
}

/**
 * A screen clip of a stored project, made safe to draw: null when it has no
 * id or no known type; timing, transform and styles read field by field, and
 * table or chart data that is not of its shape left out (drawn as the sample).
 * Fields this reader does not know are kept; a missing track id is the given one.
 */
export function readScreenClip(value: unknown, trackId = ''): ScreenClip | null {
  if (!isRecord(value) || typeof value.id !== 'string' || !isScreenClipType(value.type)) return null;
  const type = value.type;
  const clip: ScreenClip = {
    ...value,
    id: value.id,
    type,
    trackId: typeof value.trackId === 'string' ? value.trackId : trackId,
    name: typeof value.name === 'string' ? value.name : '',
    start: finiteOr(value.start, 0),
    duration: Math.max(0, finiteOr(value.duration, 0)),
    visible: value.visible !== false,
    transform: readTransform(value.transform, defaultScreenTransforms[type]()),
    textStyle: readStyle(value.textStyle, defaultScreenTextStyle(), ['backgroundOpacity']),
    textAnimation: readStyle(value.textAnimation, defaultTextAnimation()),
    tableStyle: readStyle(value.tableStyle, defaultTableStyle(), ['cellBackgroundOpacity', 'headerBackgroundOpacity']),
    tableData: readTableData(value.tableData),
    chartStyle: readStyle(value.chartStyle, defaultChartStyle(), ['backgroundOpacity']),
    chartData: readChartData(value.chartData),
    imageStyle: readStyle(value.imageStyle, { assetId: '' }),
  };
  if (clip.role !== undefined && clip.role !== 'subtitle') delete clip.role;
  for (const key of ['narrationText', 'narrationAssetId'] as const) if (typeof clip[key] !== 'string') delete clip[key];
  for (const key of Object.keys(clip) as (keyof ScreenClip)[]) if (clip[key] === undefined) delete clip[key];
  return clip;
}
