// Where the program loads an asset's file from, for the globe's markers and
// the on-screen layer alike.
import { isEmbeddableAssetUrl, localFileUrl } from '../bridge';

/** The fields of an asset record that say where its file lies; read from a project, so of any type. */
export interface AssetFileSource {
  name?: unknown;
  sourcePath?: unknown;
  sourceDataUrl?: unknown;
}

const ignoredAddresses = new Set<string>();

/**
 * The address the program loads an asset's file from: its embedded data URL
 * (or one of the program's own local-file addresses), else its stored file
 * through the local-file scheme; "" when it has neither. Any other embedded
 * address, such as a web address in a project received from someone, is never
 * loaded: `report` hears about it once per address.
 */
export function assetFileAddress(
  asset: AssetFileSource | undefined | null,
  report?: (text: string) => void,
  toLocalUrl: (path: string) => string = localFileUrl,
): string {
  const embedded = typeof asset?.sourceDataUrl === 'string' ? asset.sourceDataUrl : '';
  if (embedded && isEmbeddableAssetUrl(embedded)) return embedded;
  if (embedded && report) {
    const key = embedded.slice(0, 512);
    if (!ignoredAddresses.has(key)) {
      ignoredAddresses.add(key);
      const name = typeof asset?.name === 'string' ? asset.name : 'an asset';
      report(`Ignored the outside address of ${name}: only files kept with the project or on this computer are loaded`);
    }
  }
  const path = typeof asset?.sourcePath === 'string' ? asset.sourcePath : '';
  return path ? toLocalUrl(path) : '';
}
