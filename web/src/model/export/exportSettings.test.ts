import { describe, expect, it, vi } from 'vitest';
import type { ExportSettings, ExportSummary } from './exportTypes';
import { exportResolutionChoices, exportSettingsController, exportSizeForAspect, formatExportElapsed, renderProgressController } from './exportSettings';

describe('fitting the resolution to the canvas aspect', () => {
  it.each([
    ['2560x1440', '4:3', '2560x1920'],
    ['2560x1440', '2.35:1', '2560x1090'],
    ['2560x1440', '1.85:1', '2560x1384'],
    ['2560x1440', '9:16', '1440x2560'],
    ['2560x1440', '1:1', '2560x2560'],
    ['1080x1080', '16:9', '1080x608'],
    ['1080x1920', '16:9', '1920x1080'],
    ['abc', '16:9', '2560x1440'],
    ['0x100', '16:9', '2560x1440'],
    ['320x180', 'unknown', '320x180'],
    ['3x3', '9:16', '2x4'],
  ])('%s under %s gives %s', (resolution, aspect, fitted) => {
    expect(exportSizeForAspect(resolution, aspect)).toBe(fitted);
  });

  it('offers the current resolution first without repeats', () => {
    expect(exportResolutionChoices('1920x1080').slice(0, 3)).toEqual(['1920x1080', '3840x2160', '2560x1440']);
    expect(exportResolutionChoices('1920x1080')).toHaveLength(10);
    expect(exportResolutionChoices('640x360')).toHaveLength(11);
  });

  it.each([
    [undefined, ''],
    [59_499, 'Elapsed 0:59'],
    [59_500, 'Elapsed 1:00'],
    [3_600_000, 'Elapsed 1:00:00'],
    [3_723_000, 'Elapsed 1:02:03'],
    [-5, 'Elapsed 0:00'],
  ])('elapsed %s ms reads %j', (ms, label) => {
    expect(formatExportElapsed(ms, 'Elapsed')).toBe(label);
  });
});

describe('export settings controller', () => {
  function setup(stored: Partial<ExportSettings>, aspect: string) {
    let settings: ExportSettings = { resolution: '2560x1440', fps: 30, format: 'mp4-h264', frameFormat: 'jpeg', outputPath: '', ...stored };
    const writes: Partial<ExportSettings>[] = [];
    const summaries: ExportSummary[] = [];
    const panels: [string, boolean][] = [];
    const refresh = vi.fn();
    const controller = exportSettingsController({
      keyframes: [1, 2, 3],
      getActiveCanvasAspectId: () => aspect,
      getExportSettings: () => settings,
      getTimelineDuration: () => 12.46,
      setExportSummary: (s) => summaries.push(s),
      setExportSettings: (patch) => {
        writes.push(patch);
        settings = { ...settings, ...patch };
        if (settings.format === 'png-sequence') settings.frameFormat = 'png';
      },
      setPanelOpen: (panel, open) => panels.push([panel, open]),
      timelineRender: { refreshDurationReadouts: refresh },
    });
    return { controller, writes, summaries, panels, refresh, settings: () => settings };
  }

  it('opening refits the stored resolution to a portrait aspect, refreshes the summary and opens the dialog', () => {
    const h = setup({}, '9:16');
    h.controller.openExport();
    expect(h.writes).toEqual([{ resolution: '1440x2560' }]);
    expect(h.summaries).toEqual([{ durationLabel: '12.5s', keyframeCount: 3 }]);
    expect(h.refresh).toHaveBeenCalledOnce();
    expect(h.panels).toEqual([['exportModal', true]]);
  });

  it('does not write back a resolution that already fits', () => {
    const h = setup({ resolution: '1920x1080' }, '16:9');
    h.controller.openExport();
    expect(h.writes).toEqual([]);
  });

  it('reads settings fitted to the aspect and with PNG frames for a PNG sequence', () => {
    const h = setup({ resolution: '1080x1920', format: 'png-sequence', frameFormat: 'jpeg' }, '16:9');
    expect(h.controller.readExportSettings()).toEqual({ resolution: '1920x1080', fps: 30, format: 'png-sequence', frameFormat: 'png', outputPath: '' });
  });

  it('a chosen format clears the output path; a chosen portrait size under a landscape aspect stays landscape', () => {
    const h = setup({ outputPath: '/out/a.mp4' }, '16:9');
    h.controller.chooseFormat('png-sequence');
    expect(h.settings()).toMatchObject({ format: 'png-sequence', frameFormat: 'png', outputPath: '' });
    h.controller.chooseFormat('mp4-h264');
    expect(h.settings().frameFormat).toBe('png');
    h.controller.chooseResolution('1080x1920');
    expect(h.settings().resolution).toBe('1920x1080');
  });
});

describe('render progress controller', () => {
  it('clamps progress and resets 180 ms after the end of an export', () => {
    vi.useFakeTimers();
    try {
      const states: unknown[] = [];
      const controller = renderProgressController({ t: (key) => `<${key}>`, setRenderProgressState: (s) => states.push(s) });
      controller.setRenderProgress(1.7, 'T', 'D');
      expect(controller.getExportProgress()).toBe(1);
      controller.setRenderProgress(Number.NaN, 'T', 'D');
      expect(controller.getExportProgress()).toBe(0);
      controller.setExporting(true);
      controller.setRenderProgress(0.4, 'T', 'D');
      controller.setExporting(false);
      vi.advanceTimersByTime(179);
      expect(states).toHaveLength(3);
      vi.advanceTimersByTime(1);
      expect(states.at(-1)).toEqual({ detail: '<samplingCameraPath>', progress: 0, title: '<preparingTimeline>' });
    } finally {
      vi.useRealTimers();
    }
  });
});
