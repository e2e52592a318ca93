// The composition root when the globe viewer cannot be made. A file of its
// own: the store, the studio command table and the window listeners are
// module state, and a studio composed by another case would mask what a
// failed start-up leaves behind.
import { act } from 'react';
import { expect, it, vi } from 'vitest';
import '../../kit/test-render';
import { getStudioState } from '../../kit/store';
import { getStudioCommands } from '../../kit/studio-commands';
import { composeStudio } from './compositionRoot';

vi.setConfig({ testTimeout: 60_000 });

it.each([
  // jsdom has no global Cesium: the entry page's CesiumJS script did not load.
  ['CesiumJS is missing', undefined, 'CesiumJS did not load'],
  [
    'the viewer throws',
    () => {
      throw new Error('WebGL is not available');
    },
    'WebGL is not available',
  ],
])('ends the start-up where %s: the cause in the canvas box and the status, no hub, no controllers', (_case, createViewer, cause) => {
  document.body.innerHTML = '<div id="app"></div>';
  const warnings: string[] = [];
  vi.spyOn(console, 'warn').mockImplementation((...args: unknown[]) => void warnings.push(String(args[0])));
  let result: ReturnType<typeof composeStudio> | undefined;
  act(() => {
    result = composeStudio(createViewer ? { createViewer } : {});
  });

  expect(result).toBeNull();
  const text = `The globe cannot be shown: ${cause}`;
  // What was rendered stays, with the cause where the globe would be.
  expect(document.querySelector('#sceneCanvas #cesiumContainer .globe-failure')?.textContent).toBe(text);
  expect(getStudioState().ui.statusText).toBe(text);
  expect(getStudioState().ui.openPanels.projectHubModal).not.toBe(true);
  expect(document.querySelector('#projectHubModal.open')).toBeNull();
  // No controller behind the shell: the studio command table stayed empty.
  warnings.length = 0;
  getStudioCommands().openPanel('projectHubModal');
  expect(warnings).toEqual(['Studio command is not registered: openPanel']);
});
