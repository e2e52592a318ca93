import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createIslandMount } from '../kit/islands';
import { PANEL_FAULT_TEXTS, PanelBoundary } from '../kit/panel-boundary';
import { createInitialStudioState, updateStudioState } from '../kit/store';
import { StudioApp } from './studio-layout';
import { render } from '../kit/test-render';

function Faulty({ rows }: { rows: unknown }): React.JSX.Element {
  if (!Array.isArray(rows)) throw new Error('rows is not a list');
  return <p className="rows">{rows.length} rows</p>;
}

beforeEach(() => {
  act(() => updateStudioState(() => createInitialStudioState()));
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
});
afterEach(() => vi.restoreAllMocks());

describe('panel fault barrier', () => {
  it('shows the message in the failed panel only; the rest of the studio stays', () => {
    const host = render(<StudioApp surfaces={{ assetPanel: <Faulty rows={{}} />, screenLayer: <Faulty rows={{}} /> }} />);
    expect(host.querySelector('[data-panel-fault="assets"]')?.className).toContain('asset-panel');
    expect(host.querySelector('[data-panel-fault="screen-layer"]')).not.toBeNull();
    expect(host.querySelector('#cesiumContainer')).not.toBeNull();
    expect(host.querySelector('.right-dock')).not.toBeNull();
    expect(host.querySelector('#statusLine')).not.toBeNull();
  });

  it('renders each passed surface once', () => {
    const host = render(<StudioApp surfaces={{ renderMask: <div className="mask-probe" />, modalHost: <div className="modal-probe" /> }} />);
    expect([host.querySelectorAll('.mask-probe').length, host.querySelectorAll('.modal-probe').length]).toEqual([1, 1]);
  });

  it.each(['zh-CN', 'zh-TW', 'en'])('says so in %s, and the retry renders the panel again', (language) => {
    act(() => updateStudioState((state) => ({ ...state, preferences: { ...state.preferences, language } })));
    const data: { rows: unknown } = { rows: {} };
    function Reader() {
      return <Faulty rows={data.rows} />;
    }
    const host = render(
      <PanelBoundary name="table">
        <Reader />
      </PanelBoundary>,
    );
    expect(host.textContent).toContain(PANEL_FAULT_TEXTS[language].message);
    data.rows = [1, 2];
    act(() => host.querySelector('button')!.click());
    expect(host.textContent).toBe('2 rows');
  });

  it('gives an island another try when it is mounted with new props', () => {
    const element = document.createElement('div');
    document.body.append(element);
    const mount = createIslandMount(Faulty);
    act(() => mount(element, { rows: null }));
    expect(element.querySelector('[data-panel-fault]')).not.toBeNull();
    act(() => mount(element, { rows: ['a'] }));
    expect(element.textContent).toBe('1 rows');
    element.remove();
  });
});
