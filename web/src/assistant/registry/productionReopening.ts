// The registry's after-hook of the studio: an edit made after a production was
// completed sends the production back to review, so its check runs again.
import type { EditorCommand, EditorCommandResult } from './editorCommand';

export interface ProductionAccess {
  getProduction(): unknown;
  setProduction(production: Record<string, unknown>): void;
  now?(): Date;
}

/** The after-hook: only a successful, project-changing, non-production command reopens a complete production. */
export function reopenCompletedProduction(access: ProductionAccess) {
  return (command: EditorCommand, result: EditorCommandResult): void => {
    if (!result.ok || !command.mutatesProject || command.id.startsWith('production_')) return;
    const production = access.getProduction();
    if (typeof production !== 'object' || production === null || Array.isArray(production)) return;
    const record = production as Record<string, unknown>;
    if (record.stage !== 'complete') return;
    const { review: _review, ...rest } = structuredClone(record);
    const revision = typeof record.revision === 'number' && Number.isFinite(record.revision) ? record.revision : 0;
    access.setProduction({ ...rest, stage: 'review', revision: revision + 1, updatedAt: (access.now?.() ?? new Date()).toISOString() });
  };
}
