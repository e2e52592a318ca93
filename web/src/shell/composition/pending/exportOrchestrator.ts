// Placeholder until the export is wired: asking for one says it is not available yet.
export function exportOrchestrator(deps: { setStatus(text: string): void }) {
  return {
    requestExport: async () => deps.setStatus('Export is not available yet'),
    cancelExport: () => undefined,
  };
}
