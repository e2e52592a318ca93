// Placeholder until the asset list lands: the search text reaches the store; nothing else.
import { inactiveOperations, type PlaceholderDeps } from '../../../scene/assembly/pending/standIn';

export function assetLibraryController(deps: PlaceholderDeps<{ setAssetQuery?(query: string): void }>) {
  return {
    ...inactiveOperations('renderAssetLibrary', 'toggleImportMenu', 'handleImportMenuClick', 'closeImportMenuOnOutsideClick'),
    setAssetQuery: (query: string) => deps.setAssetQuery?.(query),
  };
}
