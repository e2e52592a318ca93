// The project's asset record: one entry of the project document's asset list.
import type { AssetKind } from '../../scene/overlays/geojson';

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
