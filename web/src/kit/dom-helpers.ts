// Small helpers for controllers that drive plain elements. Each acts on the
// first element matching a selector and does nothing when none matches.

type Field = HTMLInputElement | HTMLSelectElement | HTMLTextAreaElement;

export function queryElement<E extends Element = HTMLElement>(selector: string): E | null {
  return document.querySelector<E>(selector);
}

export function queryElements<E extends Element = HTMLElement>(selector: string): E[] {
  return Array.from(document.querySelectorAll<E>(selector));
}

export function setTextOf(selector: string, text: string): void {
  const element = queryElement(selector);
  if (element) element.textContent = text;
}

export function readFieldValue(selector: string): string {
  return queryElement<Field>(selector)?.value ?? '';
}

export function readTrimmedField(selector: string): string {
  return readFieldValue(selector).trim();
}

export function readChecked(selector: string): boolean {
  return queryElement<HTMLInputElement>(selector)?.checked ?? false;
}

export function writeFieldValue(selector: string, value: string): void {
  const element = queryElement<Field>(selector);
  if (element) element.value = value;
}

export function setElementDisabled(selector: string, disabled: boolean): void {
  const element = queryElement<HTMLButtonElement | Field>(selector);
  if (element) element.disabled = disabled;
}

export function toggleElementClass(selector: string, className: string, force?: boolean): void {
  queryElement(selector)?.classList.toggle(className, force);
}

export function focusElement(selector: string): void {
  queryElement(selector)?.focus();
}

export function setElementClassName(selector: string, classes: string): void {
  const element = queryElement(selector);
  if (element) element.className = classes;
}

export function resetFormElement(selector: string): void {
  queryElement<HTMLFormElement>(selector)?.reset?.();
}

export function clearElementSize(element: HTMLElement | null | undefined): void {
  if (!element) return;
  const style = element.style;
  for (const property of ['width', 'height', 'minWidth', 'minHeight', 'maxWidth', 'maxHeight'] as const) {
    style[property] = '';
  }
}

export function setElementPixelSize(element: HTMLElement | null | undefined, width: number, height: number): void {
  if (!element) return;
  element.style.width = `${Math.round(width)}px`;
  element.style.height = `${Math.round(height)}px`;
}
