// Whether a key press belongs to a text field rather than to the studio: every
// keyboard route of the studio (the global shortcuts, the camera track's Space)
// asks this one question.

const FIELD_SELECTOR = "input, textarea, select, [role='textbox']";

export function isTypingTarget(target: EventTarget | Element | null | undefined): boolean {
  if (!target || typeof (target as Element).closest !== 'function') return false;
  const element = target as HTMLElement;
  if (element.closest(FIELD_SELECTOR) !== null) return true;
  if (element.isContentEditable) return true;
  // The nearest element that says whether its content is editable decides
  // (pages without the editing model, such as jsdom, have no isContentEditable).
  const editable = element.closest('[contenteditable]');
  return editable !== null && editable.getAttribute('contenteditable')?.toLowerCase() !== 'false';
}
