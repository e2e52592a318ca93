// Placeholder until asset editing lands.
import { inactiveOperations } from '../../../scene/assembly/pending/standIn';

export function assetOperations(_deps: object) {
  return {
    ...inactiveOperations('deleteAsset', 'renameAsset', 'addCloudGeoJsonAsset'),
    isAssetSourceMissing: () => false,
    isClipAssetSourceMissing: () => false,
    getCurrentOsmImportBbox: () => null,
  };
}
