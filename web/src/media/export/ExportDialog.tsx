// The export dialog: resolution (fitted to the canvas aspect), format, frame
// rate, temporary frame format and output path, with the export summary. Its
// start button ("#exportVideo") is handled by the global input handler.
import { useCallback } from 'react';
import { invokeCommand } from '../../bridge';
import { useTranslate } from '../../kit/shell-context';
import { usePanelOpen, useStudioActions, useStudioSelector } from '../../kit/studio-provider';
import type { StudioState } from '../../kit/store';
import { exportResolutionChoices, exportSizeForAspect, resolutionLabel } from '../../model/export/exportSettings';
import { DialogBackdrop } from '../../kit/dialog-backdrop';
import './export.css';

export const EXPORT_FORMATS: [string, string][] = [
  ['mp4-h264', 'MP4 H.264'],
  ['webm-vp9', 'WebM VP9'],
  ['png-sequence', 'PNG sequence'],
  ['prores-422', 'ProRes 422'],
];
const FRAME_RATES = [24, 30, 60];

const selectExportUi = (state: StudioState) => state.ui;

export function ExportDialog() {
  const t = useTranslate();
  const open = usePanelOpen('exportModal');
  const actions = useStudioActions();
  const ui = useStudioSelector(selectExportUi);
  const { exportSettings: settings, exportSummary: summary, exporting, activeCanvasAspectId } = ui;
  const sequence = settings.format === 'png-sequence';

  const choosePath = useCallback(async () => {
    try {
      const path = await invokeCommand<string | null>('pick_export_output_path', { format: settings.format });
      if (path) actions.setExportSettings({ outputPath: path });
    } catch (error) {
      console.warn('Pick export output path failed', error);
    }
  }, [actions, settings.format]);

  return (
    <DialogBackdrop panel="exportModal" open={open}>
      <section className="export-modal glass" role="dialog" aria-labelledby="exportTitle">
        <header className="modal-head">
          <h2 id="exportTitle">{t('exportVideo')}</h2>
          <button type="button" className="icon-action" data-close-panel="exportModal" title={t('close')} aria-label={t('close')}>
            ×
          </button>
        </header>
        <div className="export-grid">
          <label>
            <span>{t('resolution')}</span>
            <select
              id="resolution"
              value={settings.resolution}
              onChange={(event) => actions.setExportSettings({ resolution: exportSizeForAspect(event.target.value, activeCanvasAspectId) })}
            >
              {exportResolutionChoices(settings.resolution).map((value) => (
                <option key={value} value={value}>
                  {resolutionLabel(value)}
                </option>
              ))}
            </select>
          </label>
          <label>
            <span>{t('format')}</span>
            <select id="format" value={settings.format} onChange={(event) => actions.setExportSettings({ format: event.target.value, outputPath: '' })}>
              {EXPORT_FORMATS.map(([value, label]) => (
                <option key={value} value={value}>
                  {label}
                </option>
              ))}
            </select>
          </label>
          <label>
            <span>{t('frameRate')}</span>
            <select id="fps" value={String(settings.fps)} onChange={(event) => actions.setExportSettings({ fps: Number(event.target.value) })}>
              {FRAME_RATES.map((fps) => (
                <option key={fps} value={String(fps)}>
                  {fps} fps
                </option>
              ))}
            </select>
          </label>
          <label>
            <span>{t('frameCache')}</span>
            <select
              id="frameFormat"
              value={settings.frameFormat}
              disabled={sequence}
              title={sequence ? 'PNG sequence exports always use PNG frames' : 'Temporary frame format used before final encoding'}
              onChange={(event) => actions.setExportSettings({ frameFormat: event.target.value })}
            >
              <option value="jpeg">{t('jpegFast')}</option>
              <option value="png">{t('pngLossless')}</option>
            </select>
          </label>
          <label className="export-path">
            <span>{t('outputPath')}</span>
            <span className="export-path-row">
              <input readOnly value={settings.outputPath || t('autoExportPath')} title={settings.outputPath} />
              <button type="button" className="secondary compact" onClick={choosePath}>
                {t('choosePath')}
              </button>
              {settings.outputPath !== '' && (
                <button type="button" className="secondary compact" onClick={() => actions.setExportSettings({ outputPath: '' })}>
                  {t('clearPath')}
                </button>
              )}
            </span>
          </label>
        </div>
        <div className="export-summary">
          <span>{t('cameraKeyframes')}</span>
          <strong>{summary.keyframeCount}</strong>
          <span>{t('duration')}</span>
          <strong>{summary.durationLabel}</strong>
        </div>
        <footer className="modal-actions">
          <button type="button" className="secondary" data-close-panel="exportModal">
            {t('cancel')}
          </button>
          <button type="button" id="exportVideo" className="primary">
            {exporting ? t('exporting') : t('startRender')}
          </button>
        </footer>
      </section>
    </DialogBackdrop>
  );
}
