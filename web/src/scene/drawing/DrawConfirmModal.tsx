// The dialog that asks whether a drawn shape becomes an asset (an island in the
// slot "drawConfirmModal", drawn by the dialog controller).
import { createIslandMount } from '../../kit/islands';
import { DialogHead } from '../../kit/dialog-head';
import type { DrawConfirmProps } from '../../kit/dialogController';
import { usePanelOpen } from '../../kit/studio-provider';
import { DialogBackdrop } from '../../kit/dialog-backdrop';
import './drawing.css';

export function DrawConfirmModal({ title, detail, importLabel, cancelLabel, closeLabel, saving }: DrawConfirmProps) {
  const open = usePanelOpen('drawConfirmModal');
  return (
    <DialogBackdrop panel="drawConfirmModal" open={open}>
      <section className="draw-confirm-modal glass" role="dialog" aria-modal="true" aria-labelledby="drawConfirmTitle">
        <DialogHead titleId="drawConfirmTitle" title={title} closeLabel={closeLabel} closeId="cancelDrawAssetIcon" closeDisabled={saving} />
        <p id="drawConfirmDetail">{detail}</p>
        <footer className="modal-actions">
          <button type="button" id="cancelDrawAsset" className="secondary" disabled={saving}>
            {cancelLabel}
          </button>
          <button type="button" id="confirmDrawAsset" className="primary" disabled={saving} aria-busy={saving}>
            {importLabel}
          </button>
        </footer>
      </section>
    </DialogBackdrop>
  );
}

export const mountDrawConfirmModal = createIslandMount(DrawConfirmModal);
