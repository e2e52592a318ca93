// Placeholder until label packs land: no packs, nothing to restore.
import { inactiveOperations } from './standIn';

export function labelPackController(_deps: object) {
  return {
    ...inactiveOperations('syncManager', 'importLocal', 'handleClick', 'handleChange', 'resetSequence', 'refreshSequence'),
    restore: async () => undefined,
    reload: async () => undefined,
    getLevels: () => [],
    getEnabledFeatures: () => [],
    migrateProjectPacksToGlobal: () => undefined,
  };
}
