// How a place label looks: font, colours, outline, offsets and scales by
// level, landmark status, camera height and the size setting; and the fonts
// that overlay clip labels may use.
import { clamp } from '../../model/numeric';
import { isLandmarkLabel, type LabelFeature } from './placeLabelCatalogue';

export const MIN_LABEL_SIZE = 0.75;
export const MAX_LABEL_SIZE = 1.6;

/** The size setting as a multiplier: 1 when absent, 0.75 when not a finite number. */
export function clampLabelSizeMultiplier(value: unknown): number {
  if (value === undefined || value === null) return 1;
  return clamp(Number(value), MIN_LABEL_SIZE, MAX_LABEL_SIZE);
}

type Styled = Pick<LabelFeature, 'id' | 'name' | 'kind' | 'level'>;

/** The style row of a feature; landmarks of the country, region and district levels keep their level's row. */
type StyleCase = 'country' | 'region' | 'district' | 'landmark' | 'natural' | 'city';

function styleCase(feature: Styled, landmark = isLandmarkLabel(feature)): StyleCase {
  if (feature.level === 'country' || feature.level === 'region' || feature.level === 'district') return feature.level;
  if (landmark) return 'landmark';
  return feature.level === 'natural' ? 'natural' : 'city';
}

const FONTS: Record<StyleCase, [weight: number, size: number]> = {
  country: [700, 19],
  region: [720, 15],
  district: [680, 11],
  landmark: [680, 12],
  natural: [650, 15],
  city: [720, 13],
};

export const PLACE_LABEL_FONT_FAMILY = 'Inter, Microsoft YaHei UI, sans-serif';

export function placeLabelFont(feature: Styled, multiplier: unknown = 1): string {
  const [weight, size] = FONTS[styleCase(feature)];
  const scaled = Math.round(size * clampLabelSizeMultiplier(multiplier) * 10) / 10;
  return `${weight} ${scaled}px ${PLACE_LABEL_FONT_FAMILY}`;
}

export interface LabelColour {
  hex: string;
  alpha: number;
}

/** Colours are tested landmark first, then by level (unlike the font rows). */
export function placeLabelFillColor(feature: Styled): LabelColour {
  if (isLandmarkLabel(feature)) return { hex: '#f2f7f2', alpha: 0.92 };
  switch (feature.level) {
    case 'natural':
      return { hex: '#bde8ff', alpha: 0.86 };
    case 'region':
      return { hex: '#f2f6c7', alpha: 0.9 };
    case 'district':
      return { hex: '#eaf7f2', alpha: 0.82 };
    case 'country':
      return { hex: '#f5fff8', alpha: 0.92 };
    default:
      return { hex: '#ffffff', alpha: 0.95 };
  }
}

export function placeLabelOutlineColor(feature: Styled): LabelColour {
  return isLandmarkLabel(feature) ? { hex: '#020706', alpha: 0.92 } : { hex: '#061012', alpha: 0.82 };
}

export function placeLabelOutlineWidth(feature: Styled): number {
  return feature.level === 'country' || feature.level === 'region' ? 4 : 3;
}

export function placeLabelPixelOffset(feature: Styled): [number, number] {
  if (isLandmarkLabel(feature)) return [14, 2];
  return feature.level === 'natural' ? [0, 3] : [0, -2];
}

const SCALES: Record<StyleCase, [base: number, shrink: number]> = {
  country: [1.08, 0.16],
  region: [0.98, 0.12],
  district: [0.84, 0.08],
  landmark: [0.96, 0.08],
  natural: [0.98, 0.14],
  city: [0.92, 0.1],
};

/** Labels shrink slightly as the camera rises through their height range. */
export function placeLabelScale(feature: Styled & Pick<LabelFeature, 'minHeight' | 'maxHeight'>, height: number): number {
  const r = clamp((height - feature.minHeight) / Math.max(1, feature.maxHeight - feature.minHeight), 0, 1);
  const [base, shrink] = SCALES[styleCase(feature)];
  return base - shrink * r;
}

export function landmarkIconScale(_feature: Styled, height: number): number {
  return 0.55 - 0.08 * clamp((height - 20_000) / 780_000, 0, 1);
}

/** Far labels: CesiumJS's distance scaling and fading, as (near, value, far, value). */
export const LABEL_SCALE_BY_DISTANCE = [80_000, 1.08, 14_000_000, 0.56] as const;
export function labelFadeByDistance(feature: Pick<LabelFeature, 'level'>): readonly [number, number, number, number] {
  return [80_000, 1, 18_000_000, feature.level === 'country' ? 0.82 : 0.22];
}
export const ICON_SCALE_BY_DISTANCE = [80_000, 1, 1_200_000, 0.62] as const;
export const ICON_FADE_BY_DISTANCE = [80_000, 0.98, 1_300_000, 0.12] as const;
export const ICON_PIXEL_OFFSET = [0, 2] as const;

// ---- Fonts of overlay clip labels ----

export interface LabelFont {
  id: string;
  label: string;
  family: string;
  weight: number;
}

type FontRow = [id: string, label: string, family: string, weight: number];

const FONT_ROWS: readonly FontRow[] = [
  ['Inter', 'Inter', 'Inter, Segoe UI, sans-serif', 650],
  ['system', '系统黑体', 'Segoe UI, Microsoft YaHei UI, Microsoft YaHei, Arial, sans-serif', 650],
  ['noto-sans-sc', '思源黑体', "'Noto Sans SC', 'Source Han Sans SC', '思源黑体 CN', 'Microsoft YaHei UI', sans-serif", 700],
  ['noto-sans-tc', '思源黑体 TC', "'Noto Sans TC', 'Source Han Sans TC', '思源黑體 TC', 'Microsoft JhengHei UI', 'Noto Sans SC', sans-serif", 700],
  ['noto-sans-hk', '思源黑体 HK', "'Noto Sans HK', 'Source Han Sans HC', 'Microsoft JhengHei UI', 'Noto Sans SC', sans-serif", 700],
  ['noto-sans-display', 'Noto Display', "'Noto Sans Display', 'Noto Sans SC', 'Source Han Sans SC', sans-serif", 760],
  ['noto-serif-sc', '思源宋体', "'Noto Serif SC', 'Source Han Serif SC', '思源宋体 CN', 'Noto Serif CJK SC', serif", 700],
  ['noto-serif-tc', '思源宋体 TC', "'Noto Serif TC', 'Source Han Serif TC', '思源宋體 TC', 'Noto Serif SC', serif", 700],
  ['lxgw-wenkai', '霞鹜文楷', "'LXGW WenKai', '霞鹜文楷', 'KaiTi', 'STKaiti', cursive", 700],
  ['lxgw-wenkai-screen', '霞鹜屏显', "'LXGW WenKai Screen', '霞鹜文楷屏幕阅读版', 'LXGW WenKai', 'KaiTi', 'STKaiti', cursive", 700],
  ['lxgw-bright', '霞鹜明丽', "'LXGW Bright', 'LXGW WenKai', '霞鹜文楷', 'Noto Serif SC', serif", 700],
  ['klee-one', 'Klee One', "'Klee One', 'LXGW WenKai', '霞鹜文楷', 'KaiTi', cursive", 700],
  ['smiley-sans', '得意黑', "'Smiley Sans', '得意黑', 'Noto Sans SC', 'Microsoft YaHei UI', sans-serif", 700],
  ['zcool-kuaile', '站酷快乐体', "'ZCOOL KuaiLe', '站酷快乐体', 'Noto Sans SC', sans-serif", 700],
  ['zcool-qingke', '站酷庆科黄油体', "'ZCOOL QingKe HuangYou', '站酷庆科黄油体', 'Noto Sans SC', sans-serif", 700],
  ['zcool-xiaowei', '站酷小薇', "'ZCOOL XiaoWei', '站酷小薇LOGO体', 'Noto Serif SC', serif", 700],
  ['ma-shan-zheng', '马善政楷书', "'Ma Shan Zheng', '马善政楷书', 'KaiTi', 'STKaiti', cursive", 500],
  ['long-cang', '龙藏体', "'Long Cang', '龙藏体', 'KaiTi', 'STKaiti', cursive", 500],
  ['zen-maru-gothic', '圆润黑体', "'Zen Maru Gothic', 'Noto Sans SC', 'Microsoft YaHei UI', sans-serif", 700],
  ['zen-kaku-gothic', '角黑体', "'Zen Kaku Gothic New', 'Noto Sans SC', 'Source Han Sans SC', sans-serif", 700],
  ['shippori-mincho', '人文宋体', "'Shippori Mincho', 'Noto Serif SC', 'Source Han Serif SC', serif", 700],
  ['m-plus-rounded', '圆体字幕', "'M PLUS Rounded 1c', 'Noto Sans SC', 'Microsoft YaHei UI', sans-serif", 700],
  ['poppins', 'Poppins 标题', "Poppins, 'Noto Sans SC', 'Microsoft YaHei UI', sans-serif", 760],
  ['montserrat', 'Montserrat 标题', "Montserrat, 'Noto Sans SC', 'Microsoft YaHei UI', sans-serif", 760],
  ['barlow-condensed', 'Barlow Condensed', "'Barlow Condensed', 'Noto Sans SC', 'Microsoft YaHei UI', sans-serif", 700],
  ['oswald', 'Oswald 竖挺', "Oswald, 'Noto Sans SC', 'Microsoft YaHei UI', sans-serif", 700],
  ['archivo-black', 'Archivo Black', "'Archivo Black', 'Noto Sans SC', 'Microsoft YaHei UI', sans-serif", 700],
  ['bebas-neue', 'Bebas Neue', "'Bebas Neue', 'Noto Sans SC', 'Microsoft YaHei UI', sans-serif", 700],
  ['playfair-display', 'Playfair 典雅', "'Playfair Display', 'Noto Serif SC', 'Source Han Serif SC', serif", 700],
  ['cinzel', 'Cinzel 史诗', "Cinzel, 'Noto Serif SC', 'Source Han Serif SC', serif", 700],
  ['source-sans-3', 'Source Sans 3', "'Source Sans 3', 'Source Han Sans SC', 'Noto Sans SC', sans-serif", 700],
  ['source-serif-4', 'Source Serif 4', "'Source Serif 4', 'Source Han Serif SC', 'Noto Serif SC', serif", 700],
  ['serif', '西文衬线', 'Georgia, Times New Roman, serif', 650],
  ['mono', '等宽', 'JetBrains Mono, Consolas, monospace', 650],
];

export const labelFontList: readonly LabelFont[] = FONT_ROWS.map(([id, label, family, weight]) => ({ id, label, family, weight }));

/** An id that is not in the list resolves to the first font. */
export function resolveLabelFont(id: unknown): LabelFont {
  return labelFontList.find((font) => font.id === id) ?? labelFontList[0];
}
