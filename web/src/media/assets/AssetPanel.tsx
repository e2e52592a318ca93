// The asset library panel at the left of the studio: the import button and its
// menu, the hidden file input of the browser chooser, the search field, the
// spatial and media tabs with their filter chips, and the slot into which the
// library controller renders the cards. Clicks on the import button and menu,
// changes of the file input and typing in the search field are routed by the
// studio's input controller.
import { useEffect, useRef } from 'react';
import { Icon } from '../../kit/icon';
import { useTranslate } from '../../kit/shell-context';
import type { LibrarySlice, StudioState } from '../../kit/store';
import { usePanelOpen, useStudioActions, useStudioSelector } from '../../kit/studio-provider';
import { SurfaceSlot } from '../../kit/surface-slots';
import { ASSET_INPUT_ACCEPT } from './assetFiles';
import './assets.css';

export const OPEN_LOCAL_ASSET_PICKER_EVENT = 'vistaroam:open-local-asset-picker';

const SPATIAL_FILTERS = ['all', 'point', 'line', 'area', 'model'] as const;
const MEDIA_FILTERS = ['all', 'image', 'audio', 'model'] as const;

const selectLibrary = (state: StudioState): LibrarySlice => state.library;

export function AssetPanel() {
  const t = useTranslate();
  const actions = useStudioActions();
  const library = useStudioSelector(selectLibrary);
  const menuOpen = usePanelOpen('assetImportMenu');
  const input = useRef<HTMLInputElement>(null);

  useEffect(() => {
    const open = () => input.current?.click();
    window.addEventListener(OPEN_LOCAL_ASSET_PICKER_EVENT, open);
    return () => window.removeEventListener(OPEN_LOCAL_ASSET_PICKER_EVENT, open);
  }, []);

  const media = library.assetTab === 'media';
  const filters = media ? MEDIA_FILTERS : SPATIAL_FILTERS;
  const activeFilter = media ? library.mediaFilter : library.spatialFilter;
  const setFilter = media ? actions.setMediaFilter : actions.setSpatialFilter;

  return (
    <aside className="asset-panel glass">
      <div className="asset-panel-header">
        <strong>{t('assets')}</strong>
        <button id="importAsset" type="button" className="asset-import-button" aria-haspopup="menu" aria-expanded={menuOpen}>
          <Icon name="upload" />
          <span>{t('import')}</span>
          <Icon name="chevron-down" className="asset-import-chevron" />
        </button>
        <div id="assetImportMenu" className={`asset-import-menu${menuOpen ? ' open' : ''}`} role="menu" aria-hidden={!menuOpen}>
          <button type="button" role="menuitem" data-import-local="">
            <Icon name="folder-open" />
            <span>{t('localImport')}</span>
          </button>
          <button type="button" role="menuitem" data-import-online-assets="">
            <Icon name="cloud" />
            <span>{t('onlineAudio')}</span>
          </button>
        </div>
        <input id="assetInput" ref={input} type="file" multiple accept={ASSET_INPUT_ACCEPT} hidden />
      </div>
      <input
        id="assetSearch"
        className="asset-search"
        type="search"
        placeholder={t('searchAssets')}
        value={library.assetQuery}
        onChange={(event) => actions.setAssetQuery(event.currentTarget.value)}
      />
      <div className="asset-tabs" role="tablist">
        {(['spatial', 'media'] as const).map((tab) => {
          const active = library.assetTab === tab;
          return (
            <button
              key={tab}
              type="button"
              role="tab"
              className={`asset-tab${active ? ' active' : ''}`}
              aria-selected={active}
              data-asset-tab={tab}
              onClick={() => actions.setAssetTab(tab)}
            >
              {t(tab === 'spatial' ? 'spatialAssets' : 'mediaAssets')}
            </button>
          );
        })}
      </div>
      <div className="asset-filter-chips">
        {filters.map((filter) => (
          <button
            key={filter}
            type="button"
            className={`asset-filter-chip${activeFilter === filter ? ' active' : ''}`}
            aria-pressed={activeFilter === filter}
            data-asset-filter={filter}
            onClick={() => setFilter(filter)}
          >
            {t(filter)}
          </button>
        ))}
      </div>
      <SurfaceSlot name="assetLibrary" className="asset-list" />
    </aside>
  );
}
