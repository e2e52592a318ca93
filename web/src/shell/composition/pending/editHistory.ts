// Placeholder until undo and redo land: changes are not recorded.
import { inactiveOperations } from './standIn';

export function editHistory(deps: { setHistoryAvailability(canUndo: boolean, canRedo: boolean): void }) {
  return {
    ...inactiveOperations('recordChange', 'undo', 'redo', 'beginTransaction'),
    reset: () => deps.setHistoryAvailability(false, false),
    commitTransaction: () => false,
    rollbackTransaction: () => undefined,
  };
}
