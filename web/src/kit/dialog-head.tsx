// The head of a dialog: its title and the window-close button beside it.
import type { ReactNode } from 'react';
import { Icon } from './icon';

export interface DialogHeadProps {
  /** The title element's id, named by the dialog's aria-labelledby. */
  titleId: string;
  title: ReactNode;
  closeLabel: string;
  /** The panel the button closes ("" for the dialog it sits in); left out when the dialog's controller handles the button. */
  closesPanel?: string;
  closeId?: string;
  closeDisabled?: boolean;
}

export function DialogHead({ titleId, title, closeLabel, closesPanel, closeId, closeDisabled }: DialogHeadProps) {
  return (
    <header className="modal-head">
      <strong id={titleId}>{title}</strong>
      <button type="button" className="drawer-close" id={closeId} data-close-panel={closesPanel} title={closeLabel} aria-label={closeLabel} disabled={closeDisabled}>
        <Icon name="window-close" />
      </button>
    </header>
  );
}
