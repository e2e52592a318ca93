import { act } from 'react';
import type { ReactNode } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { ShellProvider } from '../../kit/shell-context';
import { getStudioState, studioActions } from '../../kit/store';
import { StudioProvider } from '../../kit/studio-provider';
import { render } from '../../kit/test-render';
import { createPercentTween } from './animatedPercent';
import { ExportCompleteModal, revealExportPath } from './ExportCompleteModal';
import { ExportDialog } from './ExportDialog';
import { RenderMask } from './RenderMask';

const inShell = (element: ReactNode) =>
  render(
    <StudioProvider>
      <ShellProvider>{element}</ShellProvider>
    </StudioProvider>,
  );

const change = (select: HTMLSelectElement, value: string) =>
  act(() => {
    select.value = value;
    select.dispatchEvent(new Event('change', { bubbles: true }));
  });

describe('export dialog', () => {
  it('fits a chosen resolution to the aspect, and a PNG sequence locks PNG frames and clears the path', () => {
    act(() => {
      studioActions.setPreferences({ language: 'en' });
      studioActions.setActiveCanvasAspectId('16:9');
      studioActions.setExportSettings({ resolution: '2560x1440', format: 'mp4-h264', frameFormat: 'jpeg', outputPath: '/out/a.mp4' });
      studioActions.setPanelOpen('exportModal', true);
    });
    const host = inShell(<ExportDialog />);
    const select = (id: string) => host.querySelector<HTMLSelectElement>(`#${id}`)!;
    expect(host.querySelector('#exportModal')!.className).toBe('modal-backdrop open');
    expect(select('resolution').options[0].textContent).toBe('2560 x 1440');
    expect(host.textContent).toContain('Clear');

    change(select('resolution'), '1080x1920');
    expect(getStudioState().ui.exportSettings.resolution).toBe('1920x1080');

    change(select('format'), 'png-sequence');
    expect(getStudioState().ui.exportSettings).toMatchObject({ format: 'png-sequence', frameFormat: 'png', outputPath: '' });
    expect(select('frameFormat').disabled).toBe(true);
    expect(select('frameFormat').title).toBe('PNG sequence exports always use PNG frames');
    expect(host.querySelector<HTMLInputElement>('.export-path input')!.value).toBe('Auto: project exports folder');
    expect(host.textContent).not.toContain('Clear');
  });
});

describe('render progress overlay', () => {
  it('drives the wipe from the progress and enables cancel only while exporting', () => {
    act(() => {
      studioActions.setExporting(false);
      studioActions.setRenderProgress({ progress: 1.4, title: '', detail: '' });
    });
    const host = inShell(<RenderMask />);
    const mask = host.querySelector<HTMLElement>('#renderMask')!;
    expect(mask.style.getPropertyValue('--render-progress')).toBe('100%');
    expect(mask.getAttribute('aria-hidden')).toBe('true');
    expect(host.querySelector('#renderTitle')!.textContent).toBe('Preparing timeline');
    expect(host.querySelector<HTMLButtonElement>('#cancelExport')!.disabled).toBe(true);
    act(() => studioActions.setExporting(true));
    expect(host.querySelector<HTMLButtonElement>('#cancelExport')!.disabled).toBe(false);
  });

  it('climbs in whole percents towards a higher target and drops at once to a lower one', () => {
    const tween = createPercentTween(0.1);
    expect(tween.setTarget(0.6, 0)).toBe(10);
    const seen: number[] = [];
    for (let now = 16; now < 5000 && tween.value() < 60; now += 16) seen.push(tween.frame(now).value);
    expect(seen.at(-1)).toBe(60);
    expect(seen.every((v, i) => i === 0 || v >= seen[i - 1])).toBe(true);
    expect(new Set(seen).size).toBeGreaterThan(5);
    expect(tween.setTarget(0.2, 6000)).toBe(20);
    expect(tween.setTarget(0.21, 6001)).toBe(21);
  });
});

describe('export complete', () => {
  it('shows the path and the elapsed line only when there is one', () => {
    const props = { title: 'Export complete', detail: '', outputPathLabel: 'Output path', path: '/v/a.mp4', revealLabel: 'Reveal in folder', closeLabel: 'Close' };
    const host = inShell(<ExportCompleteModal {...props} />);
    expect(host.querySelector<HTMLInputElement>('#exportCompletePath')!.value).toBe('/v/a.mp4');
    expect(host.querySelector('.complete-head p')).toBeNull();
  });

  it('reveals nothing before the first export and reports a failed reveal in short', async () => {
    const invokeCommand = vi.fn(async () => {
      throw 'x'.repeat(200);
    });
    const statuses: string[] = [];
    await revealExportPath({ getLastExportPath: () => '', setStatus: (s) => statuses.push(s), invokeCommand: invokeCommand as never });
    expect(invokeCommand).not.toHaveBeenCalled();
    await revealExportPath({ getLastExportPath: () => '/v/a.mp4', setStatus: (s) => statuses.push(s), invokeCommand: invokeCommand as never, log: () => {} });
    expect(invokeCommand).toHaveBeenCalledWith('reveal_export_path', { path: '/v/a.mp4' });
    expect(statuses).toEqual([`Cannot reveal export: ${'x'.repeat(90)}`]);
  });
});
