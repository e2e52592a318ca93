import { describe, expect, it, vi } from 'vitest';
import { appearanceController, LANGUAGE_SYNC_ORDER } from './appearanceController';
import { dialogController } from '../../kit/dialogController';

const t = (key: string) => `<${key}>`;

describe('dialog controller', () => {
  it('keeps panel flags, tells each change, and remembers the last export for re-syncs', () => {
    const changes: unknown[][] = [];
    const mountExportCompleteModal = vi.fn();
    const dialogs = dialogController({
      getPendingDrawAsset: () => null,
      getDrawConfirmDetail: () => '',
      onPanelOpenChanged: (...args) => void changes.push(args),
      t,
      mountExportCompleteModal,
    });
    expect(dialogs.isPanelOpen('exportCompleteModal')).toBe(false);
    dialogs.showExportCompleteDialog({ path: '/out/flight.mp4', elapsedMs: 3_725_400 });
    expect(dialogs.isPanelOpen('exportCompleteModal')).toBe(true);
    expect(changes).toEqual([['exportCompleteModal', true]]);
    expect(dialogs.getLastExportPath()).toBe('/out/flight.mp4');
    expect(dialogs.exportCompleteProps()).toEqual({
      title: '<exportComplete>',
      detail: '<exportElapsed> 1:02:05',
      outputPathLabel: '<outputPath>',
      path: '/out/flight.mp4',
      revealLabel: '<revealInFolder>',
      closeLabel: '<close>',
    });
    expect(mountExportCompleteModal).toHaveBeenCalledOnce();
  });

  it.each([
    [{ mode: 'line', pointCount: 3 }, 'line/3', false],
    [{ mode: 'area', pointCount: 4, saving: true }, 'area/4', true],
    [null, '<drawingTemporaryHint>', false],
  ])('the draw-confirm detail for %j', (pending, detail, saving) => {
    const dialogs = dialogController({
      getPendingDrawAsset: () => pending,
      getDrawConfirmDetail: (mode, count) => `${mode}/${count}`,
      t,
    });
    expect(dialogs.drawConfirmProps(pending)).toMatchObject({ detail, saving });
  });
});

describe('appearance controller', () => {
  it('re-syncs the seventeen surfaces in their fixed order and re-applies the previewing flag', () => {
    const calls: string[] = [];
    const deps = Object.fromEntries(LANGUAGE_SYNC_ORDER.map((name) => [name, (...args: unknown[]) => void calls.push(args.length ? `${name}(${args})` : name)]));
    const appearance = appearanceController({ ...deps, previewingState: () => true } as never);
    appearance.applyLanguage();
    expect(calls).toEqual(LANGUAGE_SYNC_ORDER.map((name) => (name === 'setPreviewing' ? 'setPreviewing(true)' : name)));
    appearance.applyTheme('deep-ocean');
    expect(document.documentElement.getAttribute('data-theme')).toBe('deep-ocean');
  });
});
