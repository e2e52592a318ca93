// Reading a label-pack file: a JSON list of records, GeoJSON, or
// GeoNames-style tab-separated lines, into place labels with levels,
// priorities and camera height ranges; and the source and licence of a file.
import { clamp } from '../../model/numeric';
import { geoJsonFeatures, geometryCentroid } from '../../model/geojson';
import { capPlaceLabelName, firstPresent, isUsablePlaceLabelName, type LabelFeature, type LabelLevel } from './placeLabelCatalogue';
import { isRecord, valueText } from '../../json/records';

export const LABEL_PACK_FEATURE_LIMIT = 120_000;

const CHINESE_NAME_WORD = /(?:^|[-_.\s])(?:zh|zh-cn|zh-hans|chinese|china|cn)(?=$|[-_.\s])/;
const CJK = /[\u3400-\u9fff]/g;

/** Chinese packs drop names that begin with a Latin letter. */
export function isChineseLabelPack(fileName: string, text: string): boolean {
  if (CHINESE_NAME_WORD.test(fileName.toLowerCase())) return true;
  const head = text.slice(0, 12_000);
  let count = 0;
  CJK.lastIndex = 0;
  while (CJK.exec(head)) {
    count += 1;
    if (count >= 12) return true;
  }
  return false;
}

/** A value read as a number the way the file meant it: text digits count, blanks do not. */
function toNumber(value: unknown): number {
  if (typeof value === 'number') return value;
  if (typeof value === 'string') return value.trim() === '' ? Number.NaN : Number(value);
  return Number.NaN;
}

interface Place {
  level: LabelLevel;
  priority: number;
  minHeight: number;
  maxHeight: number;
}

/** Level, priority and height range of a populated place or administrative area. */
export function populatedPlace(population: number, featureCode: string): Place {
  let level: LabelLevel;
  if (featureCode === 'PPLC') level = 'capital';
  else if (featureCode === 'ADM1') level = 'region';
  else if (featureCode === 'ADM2') level = 'city';
  else if (featureCode.startsWith('ADM')) level = 'district';
  else level = population >= 250_000 ? 'city' : 'district';
  const priority = Number.isNaN(population)
    ? 44
    : clamp(48 + 8 * Math.log10(Math.max(1, population)) + (level === 'capital' ? 12 : 0), 44, 98);
  if (population >= 1_000_000) return { level, priority, minHeight: 70_000, maxHeight: 7_200_000 };
  if (population >= 100_000) return { level, priority, minHeight: 35_000, maxHeight: 3_200_000 };
  return { level, priority, minHeight: 12_000, maxHeight: 900_000 };
}

type Accept = (feature: LabelFeature) => boolean;

function fromRecords(fileName: string, records: unknown[], usable: (name: string) => boolean, accept: Accept): void {
  for (let i = 0; i < records.length; i += 1) {
    const record = records[i];
    if (!isRecord(record)) continue;
    const lon = toNumber(firstPresent(record, ['lon', 'lng', 'longitude', 'x']));
    const lat = toNumber(firstPresent(record, ['lat', 'latitude', 'y']));
    if (!Number.isFinite(lon) || !Number.isFinite(lat)) continue;
    const rawName = firstPresent(record, ['name', 'label', 'asciiname']);
    const name = capPlaceLabelName(valueText(rawName).trim());
    if (!usable(name)) continue;
    const rawPopulation = record.population;
    const population = rawPopulation === undefined || rawPopulation === null ? 0 : toNumber(rawPopulation);
    if (!accept({ id: `${fileName}-${i}`, name, lon, lat, ...populatedPlace(population, '') })) return;
  }
}

const GEOJSON_LEVELS = {
  region: { base: 82, minHeight: 180_000, maxHeight: 8_000_000 },
  city: { base: 72, minHeight: 45_000, maxHeight: 2_600_000 },
  district: { base: 54, minHeight: 15_000, maxHeight: 850_000 },
} as const;

function pairOf(value: unknown): [number, number] | null {
  if (!Array.isArray(value) || value.length < 2) return null;
  const lon = toNumber(value[0]);
  const lat = toNumber(value[1]);
  return Number.isFinite(lon) && Number.isFinite(lat) ? [lon, lat] : null;
}

function fromGeoJson(fileName: string, value: unknown, usable: (name: string) => boolean, accept: Accept): void {
  const features = geoJsonFeatures(value);
  for (let i = 0; i < features.length; i += 1) {
    const feature = features[i];
    const properties = feature.properties ?? {};
    const rawName = firstPresent(properties, ['name', 'fullname', 'full_name', 'NAME', 'Name']);
    const name = capPlaceLabelName(valueText(rawName).trim());
    if (!usable(name)) continue;
    let position = pairOf(firstPresent(properties, ['center', 'centroid']));
    if (!position) {
      const lon = toNumber(firstPresent(properties, ['lon', 'lng', 'longitude']));
      const lat = toNumber(firstPresent(properties, ['lat', 'latitude']));
      position = Number.isFinite(lon) && Number.isFinite(lat) ? [lon, lat] : geometryCentroid(feature.geometry);
    }
    if (!position) continue;
    const rawCode = firstPresent(properties, ['adcode', 'ad_code', 'code']);
    const code = valueText(rawCode);
    let level: keyof typeof GEOJSON_LEVELS;
    if (code.length <= 2 || code.endsWith('0000')) level = 'region';
    else if (code.endsWith('00') || feature.geometry?.type === 'Point') level = 'city';
    else level = 'district';
    const style = GEOJSON_LEVELS[level];
    const labelFeature: LabelFeature = {
      id: `label-pack-${fileName}-${i}`,
      name,
      lon: position[0],
      lat: position[1],
      level,
      priority: style.base + (code.endsWith('0000') ? 4 : 0) - Math.min(16, 0.02 * i),
      minHeight: style.minHeight,
      maxHeight: style.maxHeight,
    };
    if (!accept(labelFeature)) return;
  }
}

const LANDMARK_CLASSES = new Set(['H', 'T', 'L', 'S', 'V']);
const LANDMARK_CODES = new Set(['MT', 'MTS', 'LK', 'LKS', 'STM', 'STMS', 'SEA', 'GULF', 'BAY', 'ISL', 'ISLS', 'DSRT', 'PRK', 'MNMT', 'MUS', 'PAL', 'PYR', 'RUIN']);
const MAJOR_LANDMARK_CODES = new Set(['MTS', 'MT', 'SEA', 'GULF', 'LK', 'LKS', 'DSRT', 'ISL', 'ISLS', 'PRK', 'MNMT', 'MUS', 'PYR']);
const ADMIN_CODES = new Set(['ADM1', 'ADM2', 'ADM3', 'ADM4']);

function fromGeoNames(fileName: string, text: string, usable: (name: string) => boolean, accept: Accept): void {
  let start = 0;
  for (let i = 0; start <= text.length; i += 1) {
    let end = text.indexOf('\n', start);
    if (end < 0) end = text.length;
    let line = text.slice(start, end);
    start = end + 1;
    if (line.endsWith('\r')) line = line.slice(0, -1);
    if (!line || line.startsWith('#')) continue;
    const columns = line.split('\t');
    if (columns.length < 15) continue;
    const name = capPlaceLabelName(columns[1] || columns[2]);
    if (!usable(name)) continue;
    const lat = toNumber(columns[4]);
    const lon = toNumber(columns[5]);
    if (!Number.isFinite(lat) || !Number.isFinite(lon)) continue;
    const featureClass = columns[6];
    const code = columns[7];
    const id = `${fileName}-${columns[0] || i}`;
    let feature: LabelFeature;
    if (LANDMARK_CLASSES.has(featureClass) || LANDMARK_CODES.has(code)) {
      const elevationText = [columns[15], columns[16]].find((value) => value !== undefined && value !== '');
      const parsed = elevationText === undefined ? 0 : toNumber(elevationText);
      const elevation = Number.isNaN(parsed) ? 0 : parsed;
      const major = MAJOR_LANDMARK_CODES.has(code);
      feature = {
        id,
        name,
        lon,
        lat,
        level: 'natural',
        kind: 'landmark',
        priority: clamp((major ? 64 : 54) + Math.min(8, Math.abs(elevation) / 1200), 46, 72),
        minHeight: 0,
        maxHeight: major ? 850_000 : 650_000,
      };
    } else if (featureClass === 'P' || ADMIN_CODES.has(code)) {
      const population = columns[14] === '' ? 0 : toNumber(columns[14]);
      const place = populatedPlace(population, code);
      feature = { id, name, lon, lat, level: place.level, priority: place.priority, minHeight: place.minHeight, maxHeight: place.maxHeight };
    } else {
      continue;
    }
    if (!accept(feature)) return;
  }
}

/**
 * The place labels of a pack file, in file order, at most the first 120,000
 * that qualify. Text that looks like JSON but is not valid JSON throws the
 * JSON reader's error; any other defect drops only its line or record.
 */
export function parseLabelPack(fileName: string, text: string, limit = LABEL_PACK_FEATURE_LIMIT): LabelFeature[] {
  const trimmed = text.trim();
  if (!trimmed) return [];
  const rejectLatinInitial = isChineseLabelPack(fileName, text);
  const usable = (name: string) => isUsablePlaceLabelName(name, { rejectLatinInitial });
  const features: LabelFeature[] = [];
  const accept: Accept = (feature) => {
    features.push(feature);
    return features.length < limit;
  };
  if (trimmed.startsWith('{') || trimmed.startsWith('[')) {
    const value: unknown = JSON.parse(trimmed);
    if (Array.isArray(value)) fromRecords(fileName, value, usable, accept);
    else fromGeoJson(fileName, value, usable, accept);
  } else {
    fromGeoNames(fileName, text, usable, accept);
  }
  return features;
}

export type LabelPackSource = 'Wikidata' | 'GeoNames' | 'Natural Earth' | "Who's On First" | 'GeoJSON' | 'Custom';

export function detectLabelPackSource(fileName: string, text: string): LabelPackSource {
  const probe = `${fileName}\n${text.slice(0, 300)}`.toLowerCase();
  if (probe.includes('wikidata')) return 'Wikidata';
  if (probe.includes('geoname') || probe.includes('\tp\t')) return 'GeoNames';
  if (probe.includes('natural earth') || probe.includes('ne_')) return 'Natural Earth';
  if (probe.includes('whosonfirst') || probe.includes('wof:')) return "Who's On First";
  if (probe.includes('featurecollection')) return 'GeoJSON';
  return 'Custom';
}

const LICENCES: Record<LabelPackSource, string> = {
  Wikidata: 'CC0',
  GeoNames: 'CC BY 4.0',
  'Natural Earth': 'Public domain',
  "Who's On First": 'CC0 / mixed',
  GeoJSON: '',
  Custom: '',
};

export function labelPackLicense(fileName: string, text: string): string {
  return LICENCES[detectLabelPackSource(fileName, text)];
}
