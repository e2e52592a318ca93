// The project's asset record: one entry of the project document's asset list.
import { isEmbeddableAssetUrl } from '../bridge';
import { isRecord, scalarText } from '../json/records';
import type { AssetKind } from './geojson';

export type { AssetKind };

/** Where an audio asset downloaded from the online library came from. */
export interface AssetOnlineSource {
  provider: string;
  providerId: string;
  category: string;
  creator: string;
  landingUrl: string;
  license: string;
  licenseUrl: string;
  attribution: string;
  retrievedAt: string;
}

export interface ProjectAsset {
  id: string;
  /** The file name as chosen, extension included. */
  name: string;
  kind: AssetKind;
  sizeLabel: string;
  importedAt: string;
  /** Absolute path of the stored file in the project's assets folder. */
  sourcePath?: string;
  /** Audio only: seconds rounded to 0.1. */
  duration?: number;
  /** Vector kinds only: the GeoJSON text (KML, GPX and shapefiles converted at import). */
  sourceText?: string;
  /** An embedded file as a data URL, written out into the assets folder when the project is saved. */
  sourceDataUrl?: string;
  /** Vector kinds only: the property names of the features. */
  fields?: string[];
  onlineSource?: AssetOnlineSource;
}

/** Records the back end answers with (the picked files of the system dialog, a stored file). */
export interface PickedAsset {
  fileName: string;
  path: string;
  kind: string;
  sizeLabel: string;
  sourceText?: string | null;
  sourceDataUrl?: string | null;
}

export interface SavedAsset {
  path: string;
  sizeLabel: string;
}

/** Why an asset cannot be created yet: it is stored beside a saved project. */
export const SAVE_PROJECT_BEFORE_CREATING = 'Save the project before creating assets';

const ASSET_KINDS: ReadonlySet<string> = new Set<AssetKind>(['geojson', 'shp', 'kml', 'gpx', 'audio', 'image', 'model']);
const isAssetKind = (kind: unknown): kind is AssetKind => typeof kind === 'string' && ASSET_KINDS.has(kind);

const OPTIONAL_TEXTS = ['sourcePath', 'sourceText', 'sourceDataUrl'] as const;

/**
 * An asset record of a stored project, or null when it cannot be used: it
 * needs a text id and name and a known kind. Optional fields of the wrong type
 * are left out; fields this reader does not know are kept. An embedded file
 * address that is neither a data URL nor the program's own local-file address
 * is left out too (it would be fetched from outside), and `onIgnoredAddress`
 * hears of it.
 */
export function readProjectAsset(value: unknown, onIgnoredAddress?: () => void): ProjectAsset | null {
  if (!isRecord(value)) return null;
  const { id, name, kind } = value;
  if (typeof id !== 'string' || id === '' || typeof name !== 'string' || !isAssetKind(kind)) return null;
  const asset: ProjectAsset = {
    ...value,
    id,
    name,
    kind,
    sizeLabel: typeof value.sizeLabel === 'string' ? value.sizeLabel : '',
    importedAt: typeof value.importedAt === 'string' ? value.importedAt : '',
  };
  for (const key of OPTIONAL_TEXTS) if (typeof asset[key] !== 'string') delete asset[key];
  if (asset.sourceDataUrl !== undefined && !isEmbeddableAssetUrl(asset.sourceDataUrl)) {
    delete asset.sourceDataUrl;
    onIgnoredAddress?.();
  }
  if (typeof asset.duration !== 'number' || !Number.isFinite(asset.duration)) delete asset.duration;
  if (Array.isArray(value.fields)) asset.fields = value.fields.filter((field): field is string => typeof field === 'string');
  else delete asset.fields;
  const onlineSource = readOnlineSource(value.onlineSource);
  if (onlineSource) asset.onlineSource = onlineSource;
  else delete asset.onlineSource;
  return asset;
}

/** A stored online origin with each of its texts a text ("" when it holds none); none when it is no record. */
function readOnlineSource(value: unknown): AssetOnlineSource | undefined {
  if (!isRecord(value)) return undefined;
  const text = (key: keyof AssetOnlineSource) => scalarText(value[key]);
  return {
    ...value,
    provider: text('provider'),
    providerId: text('providerId'),
    category: text('category'),
    creator: text('creator'),
    landingUrl: text('landingUrl'),
    license: text('license'),
    licenseUrl: text('licenseUrl'),
    attribution: text('attribution'),
    retrievedAt: text('retrievedAt'),
  };
}
