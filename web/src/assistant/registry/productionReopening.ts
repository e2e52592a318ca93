// The registry's after-hook of the studio: an edit made after a production was
// completed sends the production back to review, so its check runs again.
import { nextProductionRevision, readProductionState, type ProductionAccess } from '../production/productionState';
import type { EditorCommand, EditorCommandResult } from './editorCommand';

/** The after-hook: only a successful, project-changing, non-production command reopens a complete production. */
export function reopenCompletedProduction(access: ProductionAccess) {
  return (command: EditorCommand, result: EditorCommandResult): void => {
    if (!result.ok || !command.mutatesProject || command.id.startsWith('production_')) return;
    const production = readProductionState(access.getProduction());
    if (production?.stage !== 'complete') return;
    const { review: _review, ...reopened } = nextProductionRevision(production, 'review', access);
    access.setProduction(reopened);
  };
}
