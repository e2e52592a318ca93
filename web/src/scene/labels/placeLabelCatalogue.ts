// The place-label record, the six levels and their switches, the built-in
// labels, the labels taken from a project's GeoJSON assets, the usable-name
// rule and the landmark rules.
import { scalarText, valueText } from '../../json/records';
import { capCharacters } from '../../model/textLimit';
import { asPosition, geoJsonFeatures, geometryPositions, type Position } from '../../model/geojson';

export const LABEL_LEVELS = ['country', 'region', 'capital', 'city', 'district', 'natural'] as const;
export type LabelLevel = (typeof LABEL_LEVELS)[number];
export type LabelLevels = Record<LabelLevel, boolean>;

export const LABEL_LEVEL_KEYS: Record<LabelLevel, string> = {
  country: 'labelLevelCountry',
  region: 'labelLevelRegion',
  capital: 'labelLevelCapital',
  city: 'labelLevelCity',
  district: 'labelLevelDistrict',
  natural: 'labelLevelNatural',
};

export interface LabelFeature {
  id: string;
  name: string;
  lon: number;
  lat: number;
  level: LabelLevel;
  priority: number;
  /** The camera's height range, in metres above the ellipsoid, both ends included. */
  minHeight: number;
  maxHeight: number;
  kind?: 'landmark';
}

export function isLabelLevel(value: unknown): value is LabelLevel {
  return (LABEL_LEVELS as readonly unknown[]).includes(value);
}

export function defaultLabelLevels(): LabelLevels {
  return { country: true, region: true, capital: true, city: true, district: false, natural: true };
}

/** Stored switches over the defaults: a missing level keeps its default, only `false` turns one off. */
export function mergeLabelLevels(stored: unknown, base: LabelLevels = defaultLabelLevels()): LabelLevels {
  const levels = { ...base };
  if (typeof stored !== 'object' || stored === null || Array.isArray(stored)) return levels;
  for (const level of LABEL_LEVELS) {
    if (!(level in stored)) continue;
    levels[level] = (stored as Record<string, unknown>)[level] !== false;
  }
  return levels;
}

type BuiltIn = [id: string, name: string, lon: number, lat: number, level: LabelLevel, priority: number, minHeight: number, maxHeight: number];

const BUILT_IN_ROWS: readonly BuiltIn[] = [
  ['country-china', '中国', 104.2, 35.9, 'country', 100, 2_500_000, 52_000_000],
  ['country-russia', 'Russia', 95, 61, 'country', 92, 4_200_000, 52_000_000],
  ['country-usa', 'United States', -98.5, 39.8, 'country', 92, 4_200_000, 52_000_000],
  ['country-canada', 'Canada', -106, 57, 'country', 88, 4_600_000, 52_000_000],
  ['country-brazil', 'Brazil', -52, -10, 'country', 86, 4_600_000, 52_000_000],
  ['country-australia', 'Australia', 134, -25, 'country', 86, 4_600_000, 52_000_000],
  ['country-india', 'India', 78.8, 22.7, 'country', 88, 3_800_000, 52_000_000],
  ['country-france', 'France', 2.5, 46.4, 'country', 76, 3_000_000, 26_000_000],
  ['country-germany', 'Germany', 10.4, 51.2, 'country', 76, 3_000_000, 26_000_000],
  ['country-japan', 'Japan', 138.2, 37.8, 'country', 78, 3_000_000, 26_000_000],
  ['city-beijing', '北京', 116.4074, 39.9042, 'capital', 98, 120_000, 9_500_000],
  ['city-shanghai', '上海', 121.4737, 31.2304, 'city', 92, 80_000, 5_600_000],
  ['city-guangzhou', '广州', 113.2644, 23.1291, 'city', 88, 80_000, 4_600_000],
  ['city-chengdu', '成都', 104.0665, 30.5728, 'city', 86, 80_000, 4_600_000],
  ['city-lhasa', '拉萨', 91.1322, 29.6604, 'city', 84, 80_000, 4_300_000],
  ['city-urumqi', '乌鲁木齐', 87.6168, 43.8256, 'city', 84, 100_000, 4_600_000],
  ['city-london', 'London', -0.1276, 51.5072, 'capital', 94, 120_000, 7_800_000],
  ['city-paris', 'Paris', 2.3522, 48.8566, 'capital', 94, 120_000, 7_800_000],
  ['city-moscow', 'Moscow', 37.6173, 55.7558, 'capital', 92, 180_000, 8_600_000],
  ['city-tokyo', 'Tokyo', 139.6917, 35.6895, 'capital', 98, 100_000, 8_200_000],
  ['city-new-york', 'New York', -74.006, 40.7128, 'city', 96, 100_000, 7_800_000],
  ['city-los-angeles', 'Los Angeles', -118.2437, 34.0522, 'city', 88, 100_000, 5_600_000],
  ['city-washington', 'Washington', -77.0369, 38.9072, 'capital', 88, 120_000, 6_200_000],
  ['city-rio', 'Rio de Janeiro', -43.1729, -22.9068, 'city', 82, 120_000, 5_600_000],
  ['city-sydney', 'Sydney', 151.2093, -33.8688, 'city', 84, 100_000, 6_200_000],
  ['city-cairo', 'Cairo', 31.2357, 30.0444, 'capital', 86, 120_000, 7_000_000],
  ['city-delhi', 'Delhi', 77.1025, 28.7041, 'city', 92, 90_000, 7_000_000],
  ['city-singapore', 'Singapore', 103.8198, 1.3521, 'capital', 82, 90_000, 5_200_000],
  ['region-xinjiang', '新疆', 85.2, 41.1, 'region', 88, 180_000, 7_600_000],
  ['region-tibet', '西藏', 88.8, 31.7, 'region', 90, 160_000, 7_200_000],
  ['region-qinghai', '青海', 96, 35.6, 'region', 86, 160_000, 6_200_000],
  ['region-gansu', '甘肃', 103.8, 36.1, 'region', 82, 140_000, 5_400_000],
  ['region-sichuan', '四川', 102.7, 30.7, 'region', 84, 120_000, 5_000_000],
  ['region-yunnan', '云南', 101.7, 24.8, 'region', 78, 120_000, 4_700_000],
  ['region-inner-mongolia', '内蒙古', 112.2, 42.8, 'region', 82, 180_000, 7_200_000],
  ['city-xining', '西宁', 101.7782, 36.6171, 'city', 74, 50_000, 2_500_000],
  ['city-lanzhou', '兰州', 103.8343, 36.0611, 'city', 74, 50_000, 2_500_000],
  ['city-kunming', '昆明', 102.8329, 24.8801, 'city', 72, 50_000, 2_500_000],
  ['city-xian', '西安', 108.9398, 34.3416, 'city', 80, 50_000, 3_200_000],
  ['city-chongqing', '重庆', 106.5516, 29.563, 'city', 82, 50_000, 3_400_000],
  ['natural-himalaya', 'Himalaya', 86.9, 28.2, 'natural', 94, 180_000, 10_500_000],
  ['natural-qinghai-tibet', '青藏高原', 88.5, 33.2, 'natural', 94, 180_000, 11_500_000],
  ['natural-taklamakan', '塔克拉玛干沙漠', 83.1, 39.1, 'natural', 86, 180_000, 6_200_000],
  ['natural-qilian', '祁连山', 98.2, 38.2, 'natural', 82, 120_000, 4_200_000],
  ['natural-kunlun', '昆仑山', 85.6, 36.1, 'natural', 84, 160_000, 6_200_000],
  ['natural-andes', 'Andes', -70.3, -18, 'natural', 82, 350_000, 13_000_000],
  ['natural-amazon', 'Amazon Basin', -62, -4, 'natural', 78, 650_000, 16_000_000],
  ['natural-sahara', 'Sahara', 12, 23, 'natural', 82, 900_000, 18_000_000],
  ['natural-pacific', 'Pacific Ocean', -150, 5, 'natural', 74, 7_000_000, 52_000_000],
  ['natural-atlantic', 'Atlantic Ocean', -35, 10, 'natural', 72, 7_000_000, 52_000_000],
  ['natural-indian-ocean', 'Indian Ocean', 78, -18, 'natural', 70, 7_000_000, 52_000_000],
];

export const builtInPlaceLabels: readonly LabelFeature[] = BUILT_IN_ROWS.map(
  ([id, name, lon, lat, level, priority, minHeight, maxHeight]) => ({ id, name, lon, lat, level, priority, minHeight, maxHeight }),
);

// "line" and "point" as a whole first word are the default names of drawn shapes, not places.
const SHAPE_NAME = /^(?:line|point)(?:$|[\s\d._:#-])/i;
const LATIN_INITIAL = /^[A-Za-z]/;

/** The longest place-label name kept, in characters: longer names are cut when a label is read. */
export const PLACE_LABEL_NAME_LIMIT = 80;

/** A name cut to the limit without splitting a character; short names come back as they are. */
export function capPlaceLabelName(name: string): string {
  return capCharacters(name, PLACE_LABEL_NAME_LIMIT);
}

export function isUsablePlaceLabelName(name: unknown, options: { rejectLatinInitial?: boolean } = {}): boolean {
  if (typeof name !== 'string') return false;
  const trimmed = name.trim();
  if (!trimmed || SHAPE_NAME.test(trimmed)) return false;
  return !(options.rejectLatinInitial && LATIN_INITIAL.test(trimmed));
}

// ---- Landmarks ----

/** A character class of the given characters (all of them outside the characters that need escaping). */
const anyOf = (characters: string) => new RegExp(`[${characters}]`, 'u');

const LANDMARK_CHARACTERS = anyOf('寺庙观宫殿阁亭塔楼桥城墙关库窟石窟遗址旧址会址祠陵墓馆园景区公园保护区山峰岭岗峡谷沟洞岩崖湖河江海湾港泉溪瀑');

export function isLandmarkLabel(feature: Pick<LabelFeature, 'id' | 'name' | 'kind'>): boolean {
  if (feature.kind === 'landmark') return true;
  const id = feature.id.toLowerCase();
  if (id.includes('landmarks') || id.includes('wikidata')) return true;
  return LANDMARK_CHARACTERS.test(feature.name);
}

export function landmarkMaxCameraHeight(feature: Pick<LabelFeature, 'id'>): number {
  const id = feature.id.toLowerCase();
  if (id.includes('wikidata')) return 520_000;
  if (id.includes('geonames')) return 760_000;
  return 620_000;
}

export type LandmarkIconCategory = 'mountain' | 'water' | 'building' | 'heritage' | 'place';

const ICON_RULES: readonly [LandmarkIconCategory, RegExp, readonly string[]][] = [
  ['mountain', anyOf('山峰岭坡峡谷沟洞岩峰崖'), ['mount', 'peak', 'valley']],
  ['water', anyOf('湖河江海湾港泉溪瀑水'), ['lake', 'river', 'bay']],
  ['building', anyOf('寺庙观宫殿阁亭塔楼桥城墙关'), ['temple', 'palace', 'bridge']],
  ['heritage', anyOf('馆园址窟墓陵遗产景区公园保护区'), ['museum', 'park', 'heritage']],
];

export function landmarkIconCategory(feature: Pick<LabelFeature, 'name'>): LandmarkIconCategory {
  const lower = feature.name.toLowerCase();
  for (const [category, characters, words] of ICON_RULES) {
    if (characters.test(feature.name) || words.some((word) => lower.includes(word))) return category;
  }
  return 'place';
}

// ---- Labels of GeoJSON assets ----

export interface LabelSourceAsset {
  id: string;
  name?: unknown;
  kind?: unknown;
  sourceText?: unknown;
}

type Properties = Record<string, unknown>;

/** The value of the first key that is present (neither undefined nor null). */
export function firstPresent(properties: Properties, keys: readonly string[]): unknown {
  for (const key of keys) if (properties[key] !== undefined && properties[key] !== null) return properties[key];
  return undefined;
}

function withoutExtension(name: string): string {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(0, dot) : name;
}

function anchorOfProperty(value: unknown): Position | null {
  if (Array.isArray(value)) return asPosition(value);
  if (typeof value !== 'string') return null;
  const parts = value.split(',');
  return parts.length === 2 ? asPosition(parts.map((part) => (part.trim() === '' ? Number.NaN : Number(part)))) : null;
}

function boundingBoxCentre(geometry: unknown): Position | null {
  const positions = geometryPositions(geometry);
  if (positions.length === 0) return null;
  let west = Infinity;
  let east = -Infinity;
  let south = Infinity;
  let north = -Infinity;
  for (const [lon, lat] of positions) {
    west = Math.min(west, lon);
    east = Math.max(east, lon);
    south = Math.min(south, lat);
    north = Math.max(north, lat);
  }
  // Huge coordinates can still sum past the largest number.
  return asPosition([(west + east) / 2, (south + north) / 2]);
}

const ASSET_LEVEL_STYLE = {
  region: { base: 82, minHeight: 120_000, maxHeight: 9_000_000 },
  city: { base: 74, minHeight: 60_000, maxHeight: 4_200_000 },
  district: { base: 64, minHeight: 20_000, maxHeight: 1_100_000 },
} as const;

function assetLevel(code: string, geometryType: unknown): keyof typeof ASSET_LEVEL_STYLE {
  if (code.endsWith('0000')) return 'region';
  if (code.endsWith('00')) return 'city';
  if (code) return 'district';
  return geometryType === 'Point' || geometryType === 'MultiPoint' ? 'city' : 'region';
}

/**
 * One label per qualifying feature of a GeoJSON asset, the first `limit` of
 * them; text that is not JSON gives none.
 */
export function labelFeaturesFromAsset(asset: LabelSourceAsset, limit = Infinity): LabelFeature[] {
  if (typeof asset.sourceText !== 'string' || !asset.sourceText) return [];
  let value: unknown;
  try {
    value = JSON.parse(asset.sourceText);
  } catch {
    return [];
  }
  const fallbackName = capPlaceLabelName(withoutExtension(scalarText(asset.name)));
  const labels: LabelFeature[] = [];
  const features = geoJsonFeatures(value);
  for (let index = 0; index < features.length && labels.length < limit; index += 1) {
    const feature = features[index];
    const properties: Properties = feature.properties ?? {};
    const rawName = firstPresent(properties, ['name', 'NAME', 'Name', 'fullName', 'fullname']);
    const name = typeof rawName === 'string' && rawName.trim() ? capPlaceLabelName(rawName.trim()) : fallbackName;
    if (!isUsablePlaceLabelName(name)) continue;
    const anchor = anchorOfProperty(firstPresent(properties, ['center', 'centroid', 'cp'])) ?? boundingBoxCentre(feature.geometry);
    if (!anchor) continue;
    const rawCode = firstPresent(properties, ['adcode', 'adCode', 'AD_CODE']);
    const code = valueText(rawCode);
    const level = assetLevel(code, feature.geometry?.type);
    const style = ASSET_LEVEL_STYLE[level];
    labels.push({
      id: `asset-label-${asset.id}-${code || index}`,
      name,
      lon: anchor[0],
      lat: anchor[1],
      level,
      priority: style.base - Math.min(18, 0.35 * index) + (code ? 2 : 0),
      minHeight: style.minHeight,
      maxHeight: style.maxHeight,
    });
  }
  return labels;
}
