// Placeholder until the asset list lands: the search text reaches the store; nothing else.
import { inactiveOperations } from './standIn';

export function assetLibraryController(deps: { setAssetQuery?(query: string): void }) {
  return {
    ...inactiveOperations('renderAssetLibrary', 'toggleImportMenu', 'handleImportMenuClick', 'closeImportMenuOnOutsideClick'),
    setAssetQuery: (query: string) => deps.setAssetQuery?.(query),
  };
}
