// How each screen clip field of the inspector is written into the clip: its
// transform in percent of the frame, its text (a subtitle keeps to one short
// line), text, table and chart styles, their presets and the animations.
import {
  applyChartPreset,
  applyTablePreset,
  applyTextPreset,
  defaultTextAnimation,
  editStyleProperty,
  chartDataFromText,
  resizeTableData,
  screenChartStylePresets,
  screenTableStylePresets,
  screenTextEnterAnimations,
  screenTextExitAnimations,
  screenTextLoopAnimations,
  screenTextPresets,
  readTableData,
  tableDataFromText,
  type ChartAnimation,
  type ChartEasing,
  type ChartType,
  type ScreenChartStyle,
  type ScreenClip,
  type ScreenTableStyle,
  type ScreenTextAnimation,
  type ScreenTextStyle,
  type ScreenTransform,
} from '../../model/screen/screenElements';
import { isSingleLineSubtitle } from '../../model/screen/subtitleCues';
import { clamp } from '../../model/numeric';
import { flagOf, freeNumberOf, numberOf, textOf, writeClipDuration, writeClipStart, type PropertyValue, type TimingContext, type WriteOutcome } from './propertyValues';

export const SUBTITLE_REFUSAL = '一个字幕片段只能包含一个短句，并且只能单行显示';

type ScreenWriter = (clip: ScreenClip, value: PropertyValue, ctx: TimingContext) => WriteOutcome;

const isSubtitle = (clip: ScreenClip) => clip.role === 'subtitle';

/** The text of a text clip: trimmed; a subtitle must stay one short line and also becomes the narration text. */
function writeText(clip: ScreenClip, value: PropertyValue): WriteOutcome {
  if (!clip.textStyle) return;
  const text = textOf(value).trim();
  if (isSubtitle(clip) && !isSingleLineSubtitle(text)) return { refused: SUBTITLE_REFUSAL };
  clip.textStyle = { ...clip.textStyle, text };
  if (isSubtitle(clip)) clip.narrationText = text;
}

const percentField =
  (field: keyof ScreenTransform, min: number): ScreenWriter =>
  (clip, value) =>
    void (clip.transform = { ...clip.transform, [field]: clamp(numberOf(value) / 100, min, 1) });

const textStyleField =
  <K extends keyof ScreenTextStyle>(field: K, read: (value: PropertyValue) => ScreenTextStyle[K]): ScreenWriter =>
  (clip, value) => {
    if (clip.textStyle) clip.textStyle = editStyleProperty(clip.textStyle, field, read(value));
  };

const tableStyleField =
  <K extends keyof ScreenTableStyle>(field: K, read: (value: PropertyValue) => ScreenTableStyle[K]): ScreenWriter =>
  (clip, value) => {
    if (clip.tableStyle) clip.tableStyle = editStyleProperty(clip.tableStyle, field, read(value));
  };

const chartStyleField =
  <K extends keyof ScreenChartStyle>(field: K, read: (value: PropertyValue) => ScreenChartStyle[K]): ScreenWriter =>
  (clip, value) => {
    if (clip.chartStyle) clip.chartStyle = editStyleProperty(clip.chartStyle, field, read(value));
  };

const animationField =
  <K extends keyof ScreenTextAnimation>(field: K, read: (value: PropertyValue) => ScreenTextAnimation[K]): ScreenWriter =>
  (clip, value) =>
    void (clip.textAnimation = { ...(clip.textAnimation ?? defaultTextAnimation()), [field]: read(value) });

const ranged = (min: number, max: number) => (value: PropertyValue) => clamp(numberOf(value), min, max);

const oneOf =
  <T extends string>(choices: readonly T[], fallback: T) =>
  (value: PropertyValue): T =>
    (choices as readonly string[]).includes(textOf(value)) ? (textOf(value) as T) : fallback;

const ALIGNS = ['left', 'center', 'right'] as const;
const CHART_TYPES: readonly ChartType[] = ['bar', 'line', 'pie'];
const CHART_ANIMATIONS: readonly ChartAnimation[] = ['none', 'grow', 'stagger', 'reveal'];
const CHART_EASINGS: readonly ChartEasing[] = ['easeOutCubic', 'easeOutQuint', 'linear'];

/** Rows and columns the table editor shows: 3 x 3 without data, at least 1 each. */
export function tableSize(clip: Pick<ScreenClip, 'tableData'>): { rows: number; columns: number } {
  const data = readTableData(clip.tableData);
  if (!data) return { rows: 3, columns: 3 };
  return { rows: Math.max(1, data.length), columns: Math.max(1, ...data.map((row) => row.length)) };
}

export const SCREEN_WRITERS: ReadonlyMap<string, ScreenWriter> = new Map<string, ScreenWriter>([
  [
    'screen.name',
    (clip, value) => {
      clip.name = textOf(value);
      if (clip.type === 'text' && clip.textStyle) clip.textStyle = { ...clip.textStyle, text: clip.name };
    },
  ],
  ['screen.text', writeText],
  ['screen.visible', (clip, value) => void (clip.visible = flagOf(value))],
  ['screen.start', writeClipStart],
  ['screen.duration', writeClipDuration],
  ['screen.x', percentField('x', 0)],
  ['screen.y', percentField('y', 0)],
  ['screen.width', percentField('width', 0.04)],
  ['screen.height', percentField('height', 0.03)],
  ['screen.opacity', percentField('opacity', 0)],
  ['screen.rotation', (clip, value) => void (clip.transform = { ...clip.transform, rotation: freeNumberOf(value) })],
  [
    'screen.textPreset',
    (clip, value) => {
      const preset = screenTextPresets.find((candidate) => candidate.id === textOf(value));
      if (preset && clip.textStyle) clip.textStyle = applyTextPreset(clip.textStyle, preset);
    },
  ],
  ['screen.fontSize', textStyleField('fontSize', ranged(8, 160))],
  ['screen.fontWeight', textStyleField('fontWeight', ranged(100, 1000))],
  ['screen.align', textStyleField('align', oneOf(ALIGNS, 'center'))],
  ['screen.color', textStyleField('color', textOf)],
  ['screen.outlineColor', textStyleField('outlineColor', textOf)],
  ['screen.outlineWidth', textStyleField('outlineWidth', ranged(0, 12))],
  ['screen.showBackground', textStyleField('showBackground', flagOf)],
  ['screen.backgroundColor', textStyleField('backgroundColor', textOf)],
  ['screen.backgroundOpacity', textStyleField('backgroundOpacity', ranged(0, 100))],
  [
    'screen.tablePreset',
    (clip, value) => {
      const preset = screenTableStylePresets.find((candidate) => candidate.id === textOf(value));
      if (preset) clip.tableStyle = applyTablePreset(preset);
    },
  ],
  ['screen.tableData', (clip, value) => void (clip.tableData = tableDataFromText(textOf(value)))],
  ['screen.tableRows', (clip, value) => void (clip.tableData = resizeTableData(clip.tableData, clamp(numberOf(value), 1, 20), tableSize(clip).columns))],
  ['screen.tableColumns', (clip, value) => void (clip.tableData = resizeTableData(clip.tableData, tableSize(clip).rows, clamp(numberOf(value), 1, 12)))],
  ['screen.tableFontSize', tableStyleField('fontSize', ranged(8, 72))],
  ['screen.tableFontWeight', tableStyleField('fontWeight', ranged(100, 1000))],
  ['screen.tableTextColor', tableStyleField('textColor', textOf)],
  ['screen.tableHeaderTextColor', tableStyleField('headerTextColor', textOf)],
  ['screen.tableCellBackground', tableStyleField('cellBackground', textOf)],
  ['screen.tableCellBackgroundOpacity', tableStyleField('cellBackgroundOpacity', ranged(0, 100))],
  ['screen.tableHeaderBackground', tableStyleField('headerBackground', textOf)],
  ['screen.tableHeaderBackgroundOpacity', tableStyleField('headerBackgroundOpacity', ranged(0, 100))],
  ['screen.tableBorderColor', tableStyleField('borderColor', textOf)],
  ['screen.tableBorderWidth', tableStyleField('borderWidth', ranged(0, 8))],
  [
    'screen.chartPreset',
    (clip, value) => {
      const preset = screenChartStylePresets.find((candidate) => candidate.id === textOf(value));
      if (preset && clip.chartStyle) {
        const { chartType, title } = clip.chartStyle;
        clip.chartStyle = { ...applyChartPreset(clip.chartStyle, preset), chartType, title };
      }
    },
  ],
  ['screen.chartData', (clip, value) => void (clip.chartData = chartDataFromText(textOf(value)))],
  ['screen.chartTitle', chartStyleField('title', textOf)],
  ['screen.chartType', chartStyleField('chartType', oneOf(CHART_TYPES, 'bar'))],
  ['screen.chartLegend', chartStyleField('showLegend', flagOf)],
  ['screen.chartFontSize', chartStyleField('fontSize', ranged(8, 72))],
  ['screen.chartFontWeight', chartStyleField('fontWeight', ranged(100, 1000))],
  ['screen.chartTextColor', chartStyleField('textColor', textOf)],
  ['screen.chartPrimaryColor', chartStyleField('primaryColor', textOf)],
  ['screen.chartSecondaryColor', chartStyleField('secondaryColor', textOf)],
  ['screen.chartBackground', chartStyleField('backgroundColor', textOf)],
  ['screen.chartBackgroundOpacity', chartStyleField('backgroundOpacity', ranged(0, 100))],
  ['screen.chartAxisColor', chartStyleField('axisColor', textOf)],
  ['screen.chartAnimation', chartStyleField('animation', oneOf(CHART_ANIMATIONS, 'none'))],
  [
    'screen.chartAnimationDuration',
    (clip, value) => {
      // A clip shorter than the shortest animation still gets the shortest one.
      if (clip.chartStyle) clip.chartStyle = editStyleProperty(clip.chartStyle, 'animationDuration', clamp(numberOf(value), 0.15, Math.max(0.15, clip.duration)));
    },
  ],
  ['screen.chartAnimationEasing', chartStyleField('animationEasing', oneOf(CHART_EASINGS, 'easeOutCubic'))],
  ['screen.animation.enter', animationField('enter', oneOf(screenTextEnterAnimations, 'none'))],
  ['screen.animation.loop', animationField('loop', oneOf(screenTextLoopAnimations, 'none'))],
  ['screen.animation.exit', animationField('exit', oneOf(screenTextExitAnimations, 'none'))],
  ['screen.animation.enterDuration', animationField('enterDuration', ranged(0.1, 3))],
  ['screen.animation.exitDuration', animationField('exitDuration', ranged(0.1, 3))],
]);
