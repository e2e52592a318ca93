// The offer for takes that could not be stored in the project: save the project
// elsewhere and store them there, or discard them. An island in the slot
// "recordingKeptModal", drawn by the media wiring whenever the kept takes change.
import { DialogBackdrop } from '../../kit/dialog-backdrop';
import { DialogHead } from '../../kit/dialog-head';
import { createIslandMount } from '../../kit/islands';
import { usePanelOpen } from '../../kit/studio-provider';
import type { KeptTakesOffer } from './audioRecorder';
import './recording.css';

export const KEPT_TAKES_PANEL = 'recordingKeptModal';

export interface KeptTakesDialogProps {
  offer: KeptTakesOffer | null;
  t(key: string): string;
  onSaveElsewhere(): void;
  onDiscard(): void;
}

/** The offer's text; the reason is put in as it stands (a "$" in a path is no replacement pattern). */
export function keptTakesDetail(offer: KeptTakesOffer, t: (key: string) => string): string {
  return t('recordingKeptDetail')
    .replace('{count}', String(offer.count))
    .replace('{error}', () => offer.error);
}

export function KeptTakesDialog({ offer, t, onSaveElsewhere, onDiscard }: KeptTakesDialogProps) {
  const open = usePanelOpen(KEPT_TAKES_PANEL);
  const busy = offer?.busy === true;
  return (
    <DialogBackdrop panel={KEPT_TAKES_PANEL} open={open && offer !== null}>
      <section className="kept-takes-modal glass" role="dialog" aria-modal="true" aria-labelledby="keptTakesTitle">
        <DialogHead titleId="keptTakesTitle" title={t('recordingKeptTitle')} closeLabel={t('close')} closesPanel="" />
        <p id="keptTakesDetail">{offer ? keptTakesDetail(offer, t) : ''}</p>
        <footer className="modal-actions">
          <button type="button" id="discardKeptTakes" className="secondary" disabled={busy} onClick={onDiscard}>
            {t('recordingDiscard')}
          </button>
          <button type="button" id="saveKeptTakesElsewhere" className="primary" disabled={busy} aria-busy={busy} onClick={onSaveElsewhere}>
            {t('recordingSaveElsewhere')}
          </button>
        </footer>
      </section>
    </DialogBackdrop>
  );
}

export const mountKeptTakesDialog = createIslandMount(KeptTakesDialog);
