// The label-pack manager: preset sources with the local import, the level
// switches and the installed packs. The two lists are drawn by the label-pack
// controller into their slots; the level check boxes are synchronised by it.
import { Icon } from '../../kit/icon';
import { useTranslate } from '../../kit/shell-context';
import { usePanelOpen } from '../../kit/studio-provider';
import { SurfaceSlot } from '../../kit/surface-slots';
import { LABEL_LEVEL_KEYS, LABEL_LEVELS } from './placeLabelCatalogue';
import { DialogBackdrop } from '../../kit/dialog-backdrop';
import './labels.css';

export function LabelPackModal() {
  const t = useTranslate();
  const open = usePanelOpen('labelPackModal');
  return (
    <DialogBackdrop panel="labelPackModal" open={open}>
      <section className="label-pack-modal glass" role="dialog" aria-labelledby="labelPackTitle">
        <header className="modal-head">
          <strong id="labelPackTitle">{t('labelPacks')}</strong>
          <button type="button" className="icon-action" data-close-panel="labelPackModal" title={t('close')} aria-label={t('close')}>
            ×
          </button>
        </header>
        <div className="label-pack-console">
          <div className="label-pack-console-panel">
            <div className="section-title">
              <strong>{t('labelPackSources')}</strong>
              <button type="button" id="importLabelPack" className="secondary compact label-pack-local-import">
                <Icon name="upload" />
                <span>{t('localImport')}</span>
              </button>
            </div>
            <SurfaceSlot name="labelPackSourceList" className="label-source-list" />
          </div>
          <div className="label-pack-console-panel">
            <div className="section-title">
              <strong>{t('labelLevels')}</strong>
              <b id="labelPackModalSummary">0</b>
            </div>
            <div id="labelLevelFilter" className="label-level-filter">
              {LABEL_LEVELS.map((level) => (
                <label key={level}>
                  <input type="checkbox" data-label-level={level} defaultChecked={level !== 'district'} />
                  <span>{t(LABEL_LEVEL_KEYS[level])}</span>
                </label>
              ))}
            </div>
            <SurfaceSlot name="installedLabelPackList" className="label-pack-list" />
          </div>
        </div>
      </section>
    </DialogBackdrop>
  );
}
