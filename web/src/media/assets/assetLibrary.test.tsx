import { act } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { render } from '../../kit/test-render';
import { createInitialStudioState, createStudioStore, type LibrarySlice } from '../../kit/store';
import { SAVE_PROJECT_FIRST } from './assetImporter';
import { AssetList, type AssetListProps } from './AssetList';
import { assetLibraryController } from './assetLibraryController';
import { assetMediaController, type AssetMediaDeps } from './assetMediaController';
import { OPEN_LOCAL_ASSET_PICKER_EVENT } from './AssetPanel';
import type { ProjectAsset } from '../../model/projectAsset';

const asset = (id: string, name: string, kind: ProjectAsset['kind'] = 'geojson'): ProjectAsset => ({ id, name, kind, sizeLabel: '1 KB', importedAt: 'Imported', sourcePath: `/p/${name}` });

/** An event as a listener sees it, raised at `target`. */
function eventAt(type: string, target: Element): Event {
  const event = new Event(type, { bubbles: true });
  Object.defineProperty(event, 'target', { value: target });
  return event;
}

function listProps(overrides: Partial<AssetListProps> = {}): AssetListProps {
  return {
    assets: [asset('asset-1', 'roads.geojson'), asset('asset-2', 'song.mp3', 'audio')],
    searching: false,
    selectedAssetId: 'asset-2',
    t: (key) => `[${key}]`,
    getAssetIconId: (a) => `icon-asset-${a.kind}`,
    getGeometryKind: () => null,
    isAssetSourceMissing: (a) => a.id === 'asset-1',
    onRename: vi.fn(),
    onAdd: vi.fn(),
    onDelete: vi.fn(),
    ...overrides,
  };
}

describe('asset cards', () => {
  it('shows each asset with its icon, size, selection and missing-source badge, and wires its buttons', () => {
    const props = listProps();
    const host = render(<AssetList {...props} />);
    const cards = host.querySelectorAll('.asset-card');
    expect([...cards].map((c) => c.className)).toEqual(['asset-card missing-source', 'asset-card selected']);
    expect(cards[0].querySelector('.missing-source-badge')?.getAttribute('aria-label')).toBe('[missingSource]');
    expect(cards[1].querySelector('.asset-kind-icon')?.getAttribute('title')).toBe('AUDIO');
    expect(cards[1].querySelector('.asset-add')?.getAttribute('title')).toBe('[audioTrack]');
    expect(cards[0].querySelector('.asset-add')?.getAttribute('title')).toBe('[newOverlayTrack]');
    act(() => (cards[0].querySelector('.asset-add') as HTMLButtonElement).click());
    act(() => (cards[1].querySelector('.asset-delete') as HTMLButtonElement).click());
    expect(props.onAdd).toHaveBeenCalledWith('asset-1');
    expect(props.onDelete).toHaveBeenCalledWith('asset-2');
  });

  it('commits a name on leaving the field or Enter, and puts the stored name back on Escape or a blank name', () => {
    const props = listProps();
    const host = render(<AssetList {...props} />);
    const field = host.querySelector<HTMLInputElement>('.asset-name-input')!;
    act(() => (host.querySelector('.asset-rename') as HTMLButtonElement).click());
    expect(document.activeElement).toBe(field);
    field.value = 'main roads.geojson';
    act(() => field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true })));
    expect(props.onRename).toHaveBeenLastCalledWith('asset-1', 'main roads.geojson');
    act(() => field.focus());
    field.value = 'typo';
    act(() => field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })));
    expect(field.value).toBe('roads.geojson');
    expect(props.onRename).toHaveBeenCalledTimes(1);
    act(() => field.focus());
    field.value = '   ';
    act(() => field.blur());
    expect(field.value).toBe('roads.geojson');
  });

  it('shows the empty block with texts for a search or for an empty library', () => {
    const searching = render(<AssetList {...listProps({ assets: [], searching: true })} />);
    expect(searching.querySelector('.asset-empty')?.textContent).toBe('[noMatchingAssets][tryAnotherAsset]');
    const empty = render(<AssetList {...listProps({ assets: [] })} />);
    expect(empty.querySelector('.asset-empty')?.textContent).toBe('[noSpatialAssets][importAssetsHint]');
  });
});

describe('assetLibraryController', () => {
  function harness() {
    const store = createStudioStore(createInitialStudioState());
    const slot = document.createElement('div');
    document.body.append(slot);
    const assets = [asset('asset-1', 'roads.geojson'), asset('asset-2', 'song.mp3', 'audio')];
    const menu: boolean[] = [];
    const deps = {
      assets,
      t: (key: string) => key,
      getAssetIconId: (a: ProjectAsset) => `icon-asset-${a.kind}`,
      getGeometryKind: () => null,
      getSelectedAssetId: () => null,
      addAssetToTimeline: vi.fn(),
      deleteAsset: vi.fn(),
      renameAsset: vi.fn(),
      isAssetSourceMissing: () => false,
      importLocalAssets: vi.fn(),
      openOnlineAssetsDialog: vi.fn(),
      setImportMenuOpenState: (open: boolean) => menu.push(open),
      getLibrary: (): LibrarySlice => store.getState().library,
      setAssetQuery: (query: string) => store.update({ library: { assetQuery: query } }),
      subscribe: store.subscribe,
      getSlot: () => slot,
    };
    const controller = assetLibraryController(deps);
    return { controller, deps, store, slot, menu };
  }
  const names = (slot: Element) => [...slot.querySelectorAll<HTMLInputElement>('.asset-name-input')].map((f) => f.value);

  it('renders the live list through the store filters and again when they change', async () => {
    const h = harness();
    await act(async () => h.controller.render());
    expect(names(h.slot)).toEqual(['roads.geojson']);
    await act(async () => h.store.update({ library: { assetTab: 'media' } }));
    expect(names(h.slot)).toEqual(['song.mp3']);
    await act(async () => h.controller.setAssetQuery('zzz'));
    expect(h.slot.querySelector('.asset-empty strong')?.textContent).toBe('noMatchingAssets');
  });

  it('opens and closes the import menu and runs its entries', () => {
    const h = harness();
    const button = document.createElement('button');
    button.id = 'importAsset';
    const menu = document.createElement('div');
    menu.id = 'assetImportMenu';
    menu.innerHTML = '<button data-import-local><span>local</span></button><button data-import-online-assets></button>';
    document.body.append(button, menu);
    const click = (target: Element) => eventAt('click', target);
    const toggle = click(button);
    const stop = vi.spyOn(toggle, 'stopPropagation');
    h.controller.toggleImportMenu(toggle);
    expect(stop).toHaveBeenCalled();
    h.controller.closeImportMenuOnOutsideClick(click(menu));
    h.controller.closeImportMenuOnOutsideClick(click(document.body));
    h.controller.toggleImportMenu(click(button));
    h.controller.handleImportMenuClick(click(menu.querySelector('span')!));
    expect(h.menu).toEqual([true, false, true, false]);
    expect(h.deps.importLocalAssets).toHaveBeenCalledTimes(1);
    h.controller.handleImportMenuClick(click(menu.querySelector('[data-import-online-assets]')!));
    expect(h.deps.openOnlineAssetsDialog).toHaveBeenCalledTimes(1);
    button.remove();
    menu.remove();
  });
});

describe('assetMediaController import batches', () => {
  const batch = (assets: ProjectAsset[]) => ({ assets, failures: [] });
  function harness() {
    const assets = [asset('asset-1', 'old.geojson')];
    const statuses: string[] = [];
    const changes: string[] = [];
    const target = new EventTarget();
    const deps: AssetMediaDeps<never> = {
      assets,
      assetImporter: { importFromPicker: vi.fn(), importFromInput: vi.fn(), storeImportedAudioFile: vi.fn() },
      assetLibrary: { render: vi.fn() },
      assetOperations: { refreshAssetSourceStatus: vi.fn(async () => undefined) },
      audioRecorder: { toggle: vi.fn() },
      audioRuntime: { warmWaveform: vi.fn(), warmWaveforms: vi.fn(), getExportAudioClips: () => [] },
      invalidateProjectVectorPlaceLabelCache: vi.fn(),
      refreshVectorPlaceLabelsIfEnabled: vi.fn(),
      markProjectChanged: (label) => changes.push(label),
      setStatus: (text) => statuses.push(text),
      eventTarget: target,
    };
    return { media: assetMediaController(deps), deps, assets, statuses, changes, target };
  }

  it('puts a batch at the top in its order and reports it', async () => {
    const h = harness();
    vi.mocked(h.deps.assetImporter.importFromPicker).mockResolvedValue(batch([asset('asset-2', 'a.kml', 'kml'), asset('asset-3', 'b.kml', 'kml')]));
    await h.media.importAssetFiles();
    expect(h.assets.map((a) => a.id)).toEqual(['asset-2', 'asset-3', 'asset-1']);
    expect([h.statuses, h.changes]).toEqual([['Imported 2 asset(s)'], ['Imported 2 asset(s)']]);
    expect(h.deps.assetOperations.refreshAssetSourceStatus).toHaveBeenCalled();
    expect(h.deps.refreshVectorPlaceLabelsIfEnabled).toHaveBeenCalled();
  });

  it('reports an empty batch and a cancelled dialog as nothing selected, changing nothing', async () => {
    const h = harness();
    vi.mocked(h.deps.assetImporter.importFromPicker).mockResolvedValue(batch([]));
    await h.media.importAssetFiles();
    expect([h.statuses, h.changes, h.assets.length]).toEqual([['No supported asset selected'], [], 1]);
  });

  it.each([
    [0, ['grid.shp: Shapefile not in longitude/latitude'], 'Import failed: grid.shp: Shapefile not in longitude/latitude', []],
    [0, ['a.kml: Invalid KML file', 'b.gpx: Invalid GPX file'], 'Import failed: a.kml: Invalid KML file (and 1 more)', []],
    [1, ['a.kml: Invalid KML file'], 'Imported 1 asset(s). Import failed: a.kml: Invalid KML file', ['Imported 1 asset(s)']],
  ])('keeps the reason of a failed file on the status line (%i imported)', async (n, failures, status, changes) => {
    const h = harness();
    const imported = [asset('asset-2', 'a.geojson')].slice(0, n);
    vi.mocked(h.deps.assetImporter.importFromPicker).mockResolvedValue({ assets: imported, failures });
    await h.media.importAssetFiles();
    expect([h.statuses, h.changes]).toEqual([[status], changes]);
  });

  it('opens the browser chooser when the dialog fails, but only says to save first without a project file', async () => {
    const h = harness();
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const opened = vi.fn();
    h.target.addEventListener(OPEN_LOCAL_ASSET_PICKER_EVENT, opened);
    vi.mocked(h.deps.assetImporter.importFromPicker).mockRejectedValueOnce('Failed to open system picker: no display');
    await h.media.importAssetFiles();
    expect(opened).toHaveBeenCalledTimes(1);
    expect(console.error).toHaveBeenCalledWith('Failed to open asset picker', 'Failed to open system picker: no display');
    vi.mocked(h.deps.assetImporter.importFromPicker).mockRejectedValueOnce(new Error(SAVE_PROJECT_FIRST));
    await h.media.importAssetFiles();
    expect(opened).toHaveBeenCalledTimes(1);
    expect(h.statuses).toEqual([SAVE_PROJECT_FIRST]);
  });

  it('imports the files of the input and clears its selection', async () => {
    const h = harness();
    const input = document.createElement('input');
    input.type = 'file';
    vi.mocked(h.deps.assetImporter.importFromInput).mockResolvedValue(batch([asset('asset-2', 'a.gpx', 'gpx')]));
    await h.media.importAssetFilesFromInput(eventAt('change', input));
    expect(h.deps.assetImporter.importFromInput).toHaveBeenCalledWith([]);
    expect(input.value).toBe('');
    expect(h.statuses).toEqual(['Imported 1 asset(s)']);
    vi.mocked(h.deps.assetImporter.importFromInput).mockRejectedValueOnce(new Error(SAVE_PROJECT_FIRST));
    await h.media.importAssetFilesFromInput(eventAt('change', input));
    expect(h.statuses.at(-1)).toBe(SAVE_PROJECT_FIRST);
  });
});
