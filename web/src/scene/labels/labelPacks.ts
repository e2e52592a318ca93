// The label-pack record, the five preset sources, the stored list and level
// switches of this device, and the pure steps the label-pack controller takes
// on them.
import { defaultLabelLevels, mergeLabelLevels, type LabelLevels } from './placeLabelCatalogue';

export interface LabelPack {
  id: string;
  name: string;
  path: string;
  sizeLabel: string;
  count: number;
  enabled: boolean;
  source: string;
  license: string;
  failed?: boolean;
}

/** What the back end answers for a chosen or downloaded pack file. */
export interface TextAssetFile {
  fileName: string;
  path: string;
  sizeLabel: string;
  sourceText: string;
}

export interface LabelPackPreset {
  id: string;
  name: string;
  provider: string;
  license: string;
  size: string;
}

export const labelPackPresets: readonly LabelPackPreset[] = [
  { id: 'geonames-cities15000', name: 'GeoNames 15K', provider: 'GeoNames', license: 'CC BY 4.0', size: '2.9 MB' },
  { id: 'geonames-cities5000', name: 'GeoNames 5K', provider: 'GeoNames', license: 'CC BY 4.0', size: '4.9 MB' },
  { id: 'geonames-cities1000', name: 'GeoNames 1K', provider: 'GeoNames', license: 'CC BY 4.0', size: '9.6 MB' },
  { id: 'geonames-landmarks', name: 'GeoNames Landmarks', provider: 'GeoNames', license: 'CC BY 4.0', size: 'large' },
  { id: 'wikidata-china-landmarks', name: 'Wikidata China', provider: 'Wikidata', license: 'CC0', size: 'online' },
];

export const LABEL_PACK_ID_PREFIX = 'label-pack';
export const presetPackId = (presetId: string) => `${LABEL_PACK_ID_PREFIX}-${presetId}`;

export const LABEL_PACKS_KEY = 'vistaroam.globalLabelPacks';
export const LABEL_LEVELS_KEY = 'vistaroam.globalLabelLevels';
export const LABEL_RENDER_VERSION_KEY = 'vistaroam.globalLabelRenderVersion';
export const LABEL_RENDER_VERSION = '2026-08-09-landmark-green-icons';

const text = (value: unknown) => (typeof value === 'string' ? value : value === undefined || value === null ? '' : String(value));

/**
 * A stored or migrated record as a pack; null when it has no id or path to
 * go by. Missing fields take harmless values rather than breaking the list.
 */
export function normalizeLabelPack(value: unknown): LabelPack | null {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return null;
  const record = value as Record<string, unknown>;
  const id = text(record.id);
  const path = text(record.path);
  if (!id || !path) return null;
  const count = Number(record.count);
  const pack: LabelPack = {
    id,
    name: text(record.name) || path,
    path,
    sizeLabel: text(record.sizeLabel),
    count: Number.isFinite(count) && count > 0 ? count : 0,
    enabled: record.enabled !== false,
    source: text(record.source),
    license: text(record.license),
  };
  if (record.failed === true) pack.failed = true;
  return pack;
}

/** The stored list; throws when the stored value is not a list. */
export function readStoredPacks(stored: string | null): LabelPack[] {
  const value: unknown = stored === null ? [] : JSON.parse(stored);
  if (!Array.isArray(value)) throw new Error('Stored label packs are not a list');
  return value.map(normalizeLabelPack).filter((pack): pack is LabelPack => pack !== null);
}

export function readStoredLevels(stored: string | null): LabelLevels {
  try {
    return mergeLabelLevels(stored === null ? {} : JSON.parse(stored));
  } catch {
    return defaultLabelLevels();
  }
}

export function isPresetInstalled(packs: readonly LabelPack[], presetId: string): boolean {
  const id = presetPackId(presetId);
  return packs.some((pack) => pack.id === id && !pack.failed && pack.count > 0);
}

/** "0" with nothing enabled; else the number of enabled packs and their features. */
export function labelPackSummary(packs: readonly LabelPack[], formatNumber: (value: number) => string): string {
  const enabled = packs.filter((pack) => pack.enabled);
  if (enabled.length === 0) return '0';
  return `${enabled.length} / ${formatNumber(enabled.reduce((sum, pack) => sum + pack.count, 0))}`;
}

/** Packs of an older project document that the device does not know yet, by path and id. */
export function packsToMigrate(existing: readonly LabelPack[], documentPacks: unknown): LabelPack[] {
  if (!Array.isArray(documentPacks)) return [];
  const added: LabelPack[] = [];
  for (const record of documentPacks) {
    const pack = normalizeLabelPack(record);
    if (!pack) continue;
    const known = [...existing, ...added].some((other) => other.path === pack.path || other.id === pack.id);
    if (!known) added.push(pack);
  }
  return added;
}
