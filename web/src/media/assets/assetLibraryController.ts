// Renders the asset library's cards into the panel's list slot and keeps the
// import menu's state. The cards follow the live asset list, filtered by the
// store's library slice; a change of that slice or of the selection renders
// them again.
import type { GeometryKind } from '../../model/geojson';
import { createMovableIslandMount } from '../../kit/islands';
import type { LibrarySlice, StudioListener } from '../../kit/store';
import { visibleLibraryAssets } from './assetGeometry';
import { AssetList } from './AssetList';
import type { ProjectAsset } from '../../model/projectAsset';

export const IMPORT_MENU_PANEL = 'assetImportMenu';

export interface AssetLibraryDeps {
  assets: ProjectAsset[];
  t(key: string): string;
  getAssetIconId(asset: ProjectAsset): string;
  getGeometryKind(asset: ProjectAsset): GeometryKind | null;
  getSelectedAssetId(): string | null;
  addAssetToTimeline(assetId: string): void;
  deleteAsset(assetId: string): void;
  renameAsset(assetId: string, name: string): void;
  isAssetSourceMissing(asset: ProjectAsset): boolean;
  importLocalAssets(): void;
  openOnlineAssetsDialog(): void;
  setImportMenuOpenState(open: boolean): void;
  getLibrary(): LibrarySlice;
  setAssetQuery(query: string): void;
  subscribe(listener: StudioListener): () => void;
  getSlot(): Element | null;
}

const clickInside = (event: Event, selector: string) => event.target instanceof Element && event.target.closest(selector) !== null;

/** The list's one rendering root for the life of the page. */
const mountAssetList = createMovableIslandMount(AssetList);

export function assetLibraryController(deps: AssetLibraryDeps) {
  let importMenuOpen = false;

  let subscribed = false;

  function render(): void {
    // From the first render on, a change of the library slice or the selection renders again.
    if (!subscribed) {
      subscribed = true;
      deps.subscribe((next, previous) => {
        if (next.library !== previous.library || next.project.selectedItem !== previous.project.selectedItem) render();
      });
    }
    const slot = deps.getSlot();
    if (!slot) return;
    const library = deps.getLibrary();
    mountAssetList(slot, {
      assets: visibleLibraryAssets(deps.assets, library),
      searching: library.assetQuery.trim() !== '',
      selectedAssetId: deps.getSelectedAssetId(),
      t: deps.t,
      getAssetIconId: deps.getAssetIconId,
      getGeometryKind: deps.getGeometryKind,
      isAssetSourceMissing: deps.isAssetSourceMissing,
      onRename: deps.renameAsset,
      onAdd: deps.addAssetToTimeline,
      onDelete: deps.deleteAsset,
    });
  }

  function setImportMenuOpen(open: boolean): void {
    importMenuOpen = open;
    deps.setImportMenuOpenState(open);
  }


  return {
    render,
    setAssetQuery(query: string): void {
      if (query !== deps.getLibrary().assetQuery) deps.setAssetQuery(query);
      else render();
    },
    setImportMenuOpen,
    toggleImportMenu(event: Event): void {
      event.stopPropagation();
      setImportMenuOpen(!importMenuOpen);
    },
    closeImportMenuOnOutsideClick(event: Event): void {
      if (!importMenuOpen || clickInside(event, '#assetImportMenu, #importAsset')) return;
      setImportMenuOpen(false);
    },
    handleImportMenuClick(event: Event): void {
      if (clickInside(event, '[data-import-local]')) {
        setImportMenuOpen(false);
        deps.importLocalAssets();
      } else if (clickInside(event, '[data-import-online-assets]')) {
        setImportMenuOpen(false);
        deps.openOnlineAssetsDialog();
      }
    },
  };
}

export type AssetLibraryController = ReturnType<typeof assetLibraryController>;

interface ClipsOfTracks {
  clips: readonly { id: string; assetId?: unknown; imageStyle?: { assetId?: unknown } }[];
}

/** The asset of the selected item: an overlay or audio clip's asset, or a screen image element's image. */
export function selectedAssetId(
  selection: { type: string; id: string } | null,
  tracks: { overlayTracks: readonly ClipsOfTracks[]; audioTracks: readonly ClipsOfTracks[]; screenTracks: readonly ClipsOfTracks[] },
): string | null {
  const lists: Record<string, readonly ClipsOfTracks[]> = {
    'overlay-clip': tracks.overlayTracks,
    'audio-clip': tracks.audioTracks,
    'screen-clip': tracks.screenTracks,
  };
  const list = selection ? lists[selection.type] : undefined;
  if (!selection || !list) return null;
  for (const track of list) {
    const clip = track.clips.find((c) => c.id === selection.id);
    if (!clip) continue;
    const id = selection.type === 'screen-clip' ? clip.imageStyle?.assetId : clip.assetId;
    return typeof id === 'string' ? id : null;
  }
  return null;
}
