import { act } from 'react';
import { renderToString } from 'react-dom/server';
import { describe, expect, it } from 'vitest';
import { getStudioState, studioActions } from './store';
import type { StudioState } from './store';
import { StudioProvider, useStudioActions, useStudioSelector } from './studio-provider';
import { render } from './test-render';

const sameEntries = (a: string[], b: string[]) => a.length === b.length && a.every((x, i) => x === b[i]);
const selectPanelNames = (state: StudioState) => Object.keys(state.ui.openPanels).sort();

describe('useStudioSelector', () => {
  it('hands back the previous value object when the new one is equal, and re-renders only on change', () => {
    const seen: string[][] = [];
    function Probe() {
      seen.push(useStudioSelector(selectPanelNames, sameEntries));
      return null;
    }
    render(<Probe />);
    act(() => studioActions.setPanelOpen('selectorProbeA', true));
    const renders = seen.length;
    const value = seen[seen.length - 1];
    // A new record with the same panel names: no re-render.
    act(() => studioActions.setStatusText('unrelated'));
    act(() => studioActions.setPanelOpen('selectorProbeA', false));
    expect(seen.length).toBe(renders);
    act(() => studioActions.setPanelOpen('selectorProbeB', true));
    expect(seen.length).toBe(renders + 1);
    expect(seen[seen.length - 1]).not.toBe(value);
    expect(seen[seen.length - 1]).toEqual(expect.arrayContaining(['selectorProbeA', 'selectorProbeB']));
  });

  it('follows a primitive selection', () => {
    function Name() {
      return <span>{useStudioSelector((state) => state.project.name)}</span>;
    }
    const host = render(<Name />);
    act(() => studioActions.setProjectName('Alps crossing'));
    expect(host.textContent).toBe('Alps crossing');
    expect(getStudioState().project.name).toBe('Alps crossing');
  });
});

describe('useStudioActions', () => {
  it('returns the page actions inside the provider and throws outside it', () => {
    let inside: unknown;
    function Inside() {
      inside = useStudioActions();
      return null;
    }
    render(
      <StudioProvider>
        <Inside />
      </StudioProvider>,
    );
    expect(inside).toBe(studioActions);

    function Outside() {
      useStudioActions();
      return null;
    }
    expect(() => renderToString(<Outside />)).toThrow('useStudioActions must be used inside StudioProvider');
  });
});
