// Whether a key press belongs to a text field rather than to the studio.

const TYPING_SELECTOR = "input, textarea, select, [contenteditable], [role='textbox']";

export function isTypingTarget(target: EventTarget | Element | null | undefined): boolean {
  if (!target || typeof (target as Element).closest !== 'function') return false;
  const element = target as HTMLElement;
  if (element.isContentEditable) return true;
  return element.closest(TYPING_SELECTOR) !== null;
}
