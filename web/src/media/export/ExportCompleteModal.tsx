// The export-complete dialog (an island in the slot "exportCompleteModal")
// and the reveal of the exported file.
import { invokeCommand as bridgeInvokeCommand } from '../../bridge';
import { createIslandMount } from '../../kit/islands';
import { Icon } from '../../kit/icon';
import type { ExportCompleteProps } from '../../kit/dialogController';
import { usePanelOpen } from '../../kit/studio-provider';
import { DialogBackdrop } from '../../kit/dialog-backdrop';
import './export.css';

export function ExportCompleteModal({ title, detail, outputPathLabel, path, revealLabel, closeLabel }: ExportCompleteProps) {
  const open = usePanelOpen('exportCompleteModal');
  return (
    <DialogBackdrop panel="exportCompleteModal" open={open}>
      <section className="export-complete-modal glass" role="dialog" aria-labelledby="exportCompleteTitle">
        <button type="button" className="complete-close" data-close-panel="exportCompleteModal" title={closeLabel} aria-label={closeLabel}>
          <Icon name="window-close" />
        </button>
        <div className="complete-mark">
          <Icon name="check" />
        </div>
        <header className="complete-head">
          <h2 id="exportCompleteTitle">{title}</h2>
          {detail !== '' && <p>{detail}</p>}
        </header>
        <label className="complete-path">
          <span>{outputPathLabel}</span>
          <input id="exportCompletePath" readOnly value={path} title={path} />
        </label>
        <footer>
          <button type="button" id="revealExportPath" className="primary">
            {revealLabel}
          </button>
        </footer>
      </section>
    </DialogBackdrop>
  );
}

export const mountExportCompleteModal = createIslandMount(ExportCompleteModal);

export interface RevealDeps {
  getLastExportPath: () => string;
  setStatus: (text: string) => void;
  invokeCommand?: <T = unknown>(name: string, args?: Record<string, unknown>) => Promise<T>;
  log?: (message: string, detail?: unknown) => void;
}

/** Shows the last exported file in the file manager; nothing before the first export. */
export async function revealExportPath(deps: RevealDeps): Promise<void> {
  const path = deps.getLastExportPath();
  if (!path) return;
  const invoke = deps.invokeCommand ?? bridgeInvokeCommand;
  try {
    await invoke('reveal_export_path', { path });
  } catch (error) {
    (deps.log ?? ((m: string, d?: unknown) => console.warn(m, d)))('Cannot reveal export', error);
    deps.setStatus(`Cannot reveal export: ${(error instanceof Error ? error.message : String(error)).slice(0, 90)}`);
  }
}
