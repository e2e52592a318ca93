// Rendering helper for the shell's unit tests: renders into a fresh element
// inside act() and unmounts everything at the end of each test.
import { act } from 'react';
import type { ReactNode } from 'react';
import { createRoot } from 'react-dom/client';
import { afterEach } from 'vitest';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const cleanups: Array<() => void> = [];

/** Runs `cleanup` after the current test, before the rendered trees are removed. */
export function afterThisTest(cleanup: () => void): void {
  cleanups.push(cleanup);
}

afterEach(() => {
  while (cleanups.length) cleanups.pop()!();
});

export function render(element: ReactNode): HTMLElement {
  const host = document.createElement('div');
  document.body.append(host);
  const root = createRoot(host);
  act(() => root.render(element));
  afterThisTest(() => {
    act(() => root.unmount());
    host.remove();
  });
  return host;
}
