// The feedback form, an island in the "feedbackModal" slot that the
// application menu renders with its labels. Its fields are read, its message
// set and its submission sent by the account controller, through the ids.
import { createIslandMount } from '../../kit/islands';
import { usePanelOpen } from '../../kit/studio-provider';
import type { FeedbackLabels } from './feedbackLabels';
import { DialogBackdrop } from '../../kit/dialog-backdrop';
import './account.css';

const CATEGORIES: [string, keyof FeedbackLabels][] = [
  ['suggestion', 'categorySuggestion'],
  ['bug', 'categoryBug'],
  ['experience', 'categoryExperience'],
  ['other', 'categoryOther'],
];

export function FeedbackDialog({ labels }: { labels: FeedbackLabels }) {
  const open = usePanelOpen('feedbackModal');
  return (
    <DialogBackdrop panel="feedbackModal" open={open}>
      <section className="feedback-modal glass" role="dialog" aria-modal="true" aria-labelledby="feedbackTitle">
        <header className="modal-head">
          <div>
            <h2 id="feedbackTitle">{labels.title}</h2>
            <p className="feedback-hint">{labels.hint}</p>
          </div>
          <button type="button" className="icon-action" data-close-panel="feedbackModal" title={labels.close} aria-label={labels.close}>
            ×
          </button>
        </header>
        <form id="feedbackForm" className="feedback-form" noValidate>
          <label>
            <span>{labels.category}</span>
            <select id="feedbackCategory" defaultValue="suggestion">
              {CATEGORIES.map(([value, label]) => (
                <option key={value} value={value}>
                  {labels[label]}
                </option>
              ))}
            </select>
          </label>
          <label>
            <span>{labels.subject}</span>
            <input id="feedbackSubject" type="text" maxLength={120} placeholder={labels.subjectPlaceholder} />
          </label>
          <label>
            <span>{labels.content}</span>
            <textarea id="feedbackContent" maxLength={3000} placeholder={labels.contentPlaceholder} />
          </label>
          <label>
            <span>{labels.contact}</span>
            <input id="feedbackContact" type="text" maxLength={160} placeholder={labels.contactPlaceholder} />
          </label>
          <p id="feedbackMessage" className="auth-message" role="status" />
          <button id="submitFeedback" type="submit">
            {labels.submit}
          </button>
        </form>
      </section>
    </DialogBackdrop>
  );
}

export const mountFeedbackModal = createIslandMount(FeedbackDialog);
