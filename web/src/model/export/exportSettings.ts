// Export settings: fitting the resolution to the canvas aspect, the choices
// offered, the settings an export reads, and the dialog's summary.
import type { ExportSettings, ExportSummary } from './exportTypes';
import { formatSecondsLabel } from '../numeric';

export const CANVAS_ASPECTS: Record<string, [number, number]> = {
  fit: [16, 9],
  '16:9': [16, 9],
  '4:3': [4, 3],
  '2.35:1': [235, 100],
  '2:1': [2, 1],
  '1.85:1': [185, 100],
  '9:16': [9, 16],
  '3:4': [3, 4],
  '1:1': [1, 1],
};

const roundHalfUp = (v: number) => Math.floor(v + 0.5);

export function parseExportResolution(text: string): { width: number; height: number } {
  const [a, b] = String(text ?? '').split('x');
  const width = Number(a);
  const height = Number(b);
  if (a === undefined || b === undefined || a.trim() === '' || b.trim() === '' || !(Number.isFinite(width) && width > 0) || !(Number.isFinite(height) && height > 0)) {
    return { width: 2560, height: 1440 };
  }
  return { width, height };
}

export const evenExportSize = (v: number) => Math.max(2, roundHalfUp(v / 2) * 2);

export function exportSizeForAspect(resolution: string, aspectId: string): string {
  const { width, height } = parseExportResolution(resolution);
  const [aw, ah] = CANVAS_ASPECTS[aspectId] ?? CANVAS_ASPECTS['16:9'];
  const ratio = aw / ah;
  const L = Math.max(width, height);
  const [w, h] = ratio >= 1 ? [L, roundHalfUp(L / ratio)] : [roundHalfUp(L * ratio), L];
  return `${evenExportSize(w)}x${evenExportSize(h)}`;
}

const RESOLUTION_CHOICES = ['3840x2160', '2560x1440', '1920x1080', '2160x3840', '1440x2560', '1080x1920', '1440x1080', '1080x1440', '1440x1440', '1080x1080'];

export const exportResolutionChoices = (current: string): string[] => [...new Set([current, ...RESOLUTION_CHOICES])];

export const resolutionLabel = (value: string) => value.replace('x', ' x ');

export { formatSecondsLabel };

export function formatExportElapsed(ms: number | undefined | null, label: string): string {
  if (ms === undefined || ms === null || !Number.isFinite(ms)) return '';
  const s = Math.max(0, Math.round(ms / 1000));
  const h = Math.floor(s / 3600);
  const m = Math.floor((s % 3600) / 60);
  const r = s % 60;
  const two = (n: number) => String(n).padStart(2, '0');
  return `${label} ${h > 0 ? `${h}:${two(m)}:${two(r)}` : `${m}:${two(r)}`}`;
}

export interface ExportSettingsControllerDeps {
  keyframes: readonly unknown[];
  getActiveCanvasAspectId: () => string;
  getExportSettings: () => ExportSettings;
  getTimelineDuration: () => number;
  setExportSummary: (summary: ExportSummary) => void;
  setExportSettings: (patch: Partial<ExportSettings>) => void;
  setPanelOpen: (panel: string, open: boolean) => void;
  timelineRender: { refreshDurationReadouts: () => void };
}

export function exportSettingsController(deps: ExportSettingsControllerDeps) {
  const refreshDurationReadouts = () => deps.timelineRender.refreshDurationReadouts();
  const refreshExportSummary = () => {
    deps.setExportSummary({ durationLabel: formatSecondsLabel(deps.getTimelineDuration()), keyframeCount: deps.keyframes.length });
    refreshDurationReadouts();
  };
  return {
    openExport(): void {
      const stored = deps.getExportSettings().resolution;
      const fitted = exportSizeForAspect(stored, deps.getActiveCanvasAspectId());
      if (fitted !== stored) deps.setExportSettings({ resolution: fitted });
      refreshExportSummary();
      deps.setPanelOpen('exportModal', true);
    },
    readExportSettings(): ExportSettings {
      const stored = deps.getExportSettings();
      return {
        ...stored,
        resolution: exportSizeForAspect(stored.resolution, deps.getActiveCanvasAspectId()),
        frameFormat: stored.format === 'png-sequence' ? 'png' : stored.frameFormat,
      };
    },
    /** What the dialog's resolution select stores for a chosen value. */
    chooseResolution(value: string): void {
      deps.setExportSettings({ resolution: exportSizeForAspect(value, deps.getActiveCanvasAspectId()) });
    },
    chooseFormat(format: string): void {
      deps.setExportSettings({ format, outputPath: '' });
    },
    refreshExportSummary,
    refreshDurationReadouts,
  };
}

export type ExportSettingsController = ReturnType<typeof exportSettingsController>;

export interface RenderProgressControllerDeps {
  t: (key: string) => string;
  setRenderProgressState: (progress: { detail: string; progress: number; title: string }) => void;
  setTimeout?: (fn: () => void, ms: number) => unknown;
}

export function renderProgressController(deps: RenderProgressControllerDeps) {
  let last = 0;
  const later = deps.setTimeout ?? ((fn: () => void, ms: number) => setTimeout(fn, ms));
  const setRenderProgress = (value: number, title: string, detail: string) => {
    last = Number.isFinite(value) ? Math.min(1, Math.max(0, value)) : 0;
    deps.setRenderProgressState({ detail, progress: last, title });
  };
  return {
    setRenderProgress,
    getExportProgress: () => last,
    /** The mask shows from the studio's export flag; after an export the progress starts over. */
    setExporting(flag: boolean): void {
      if (!flag) later(() => setRenderProgress(0, deps.t('preparingTimeline'), deps.t('samplingCameraPath')), 180);
    },
  };
}

export type RenderProgressController = ReturnType<typeof renderProgressController>;
