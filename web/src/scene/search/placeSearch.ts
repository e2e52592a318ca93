// Place search: the geocoder is asked on submit only (never while typing), a
// newer search aborts the one before, a result can be flown to with a short
// pulsing pin or kept as a point asset of the project.
import type * as CesiumTypes from 'cesium';
import type { IslandMount } from '../../kit/islands';
import { getSurfaceSlot } from '../../kit/surface-slots';
import { errorText } from '../../bridge/errorText';
import { createdGeoJsonAsset, type CreatedGeoJsonAsset, type StoreVectorAsset } from '../tools/createdAssets';
import { createPlaceMarkerImage } from './placeMarkerImage';
import {
  approachRange,
  placeAssetText,
  placeCoordinateText,
  placeCoordinates,
  placeLabel,
  placeSearchUrl,
  placeTitle,
  type PlaceResult,
} from './placeResults';

export const PLACE_SEARCH_PANEL = 'placeSearchModal';
const MARKER_FRAME_MS = 80;
const MARKER_LIFE_MS = 1_800;
const FOCUS_DELAY_MS = 40;

export interface PlaceResultItem {
  index: number;
  title: string;
  coordinates: string;
}

export interface PlaceResultListProps {
  items: PlaceResultItem[];
  emptyLabel: string;
  importLabel: string;
}

export interface PlaceSearchViewer {
  camera: Pick<CesiumTypes.Camera, 'flyToBoundingSphere'>;
  entities: Pick<CesiumTypes.EntityCollection, 'add' | 'remove'>;
  scene: { requestRender(): void };
}

export interface PlaceSearchTimers {
  setInterval(callback: () => void, ms: number): unknown;
  clearInterval(handle: unknown): void;
  setTimeout(callback: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

export interface PlaceSearchDeps {
  t(key: string): string;
  setStatus(text: string): void;
  setPanelOpen(name: string, open: boolean): void;
  cancelDrawing(): void;
  viewer: PlaceSearchViewer;
  stopPreview(): void;
  resetAllWeatherParticleSystems(): void;
  storeVectorAsset: StoreVectorAsset;
  assets: { unshift(asset: CreatedGeoJsonAsset): unknown };
  createAssetId(): string;
  renderAssetLibrary(): void;
  markProjectChanged(label: string): void;
  /** The geocoder's address, from the endpoint table. */
  getSearchBase(): string;
  mountResults?: IslandMount<PlaceResultListProps>;
  createPlaceMarkerImage?(): string;
  fetch?: typeof fetch;
  timers?: PlaceSearchTimers;
  now?(): number;
  log?(message: string, detail: unknown): void;
  doc?: Document;
}

interface PulseMarker {
  entity: CesiumTypes.Entity;
  frameTimer: unknown;
  removeTimer: unknown;
}

const isAbort = (error: unknown) => error instanceof DOMException && error.name === 'AbortError';

export function placeSearchController(deps: PlaceSearchDeps) {
  const doc = deps.doc ?? document;
  const timers: PlaceSearchTimers = deps.timers ?? {
    setInterval: (callback, ms) => setInterval(callback, ms),
    clearInterval: (handle) => clearInterval(handle as ReturnType<typeof setInterval>),
    setTimeout: (callback, ms) => setTimeout(callback, ms),
    clearTimeout: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
  };
  const now = deps.now ?? (() => performance.now());
  const request = deps.fetch ?? ((input: RequestInfo | URL, init?: RequestInit) => fetch(input, init));
  const log = deps.log ?? ((message: string, detail: unknown) => console.error(message, detail));
  let current: AbortController | null = null;
  let results: PlaceResult[] = [];
  let marker: PulseMarker | null = null;

  function renderPlaceSearchResults(): void {
    deps.mountResults?.(getSurfaceSlot('placeSearchResults'), {
      items: results.map((result, index) => ({ index, title: placeTitle(result), coordinates: placeCoordinateText(result) })),
      emptyLabel: deps.t('searchPlaces'),
      importLabel: deps.t('import'),
    });
  }

  function setBusy(busy: boolean): void {
    doc.getElementById('placeSearchForm')?.classList.toggle('is-searching', busy);
    for (const id of ['placeSearchInput', 'placeSearchSubmit']) {
      const control = doc.getElementById(id);
      if (control instanceof HTMLInputElement || control instanceof HTMLButtonElement) control.disabled = busy;
    }
  }

  async function searchPlace(event?: Event): Promise<void> {
    event?.preventDefault();
    const field = doc.getElementById('placeSearchInput');
    const query = field instanceof HTMLInputElement ? field.value.trim() : '';
    if (!query) return;
    current?.abort();
    const search = new AbortController();
    current = search;
    setBusy(true);
    deps.setStatus(`Searching ${query}`);
    try {
      const response = await request(placeSearchUrl(deps.getSearchBase(), query), { headers: { Accept: 'application/json' }, signal: search.signal });
      if (!response.ok) throw new Error(`HTTP ${response.status}`);
      const answer: unknown = await response.json();
      if (!Array.isArray(answer)) throw new Error('The answer is not a list of places');
      if (search.signal.aborted) return;
      results = answer.filter((item): item is PlaceResult => typeof item === 'object' && item !== null);
      renderPlaceSearchResults();
      deps.setStatus(results.length === 0 ? `No place found: ${query}` : `${results.length} place result(s)`);
    } catch (error) {
      if (search.signal.aborted || isAbort(error)) return;
      log('Place search failed', error);
      deps.setStatus(`Place search failed: ${errorText(error, 80)}`);
    } finally {
      if (current === search) {
        current = null;
        setBusy(false);
      }
    }
  }

  /** Takes the shown marker away with its own timers. */
  function removeMarker(): void {
    if (!marker) return;
    timers.clearInterval(marker.frameTimer);
    timers.clearTimeout(marker.removeTimer);
    deps.viewer.entities.remove(marker.entity);
    marker = null;
    deps.viewer.scene.requestRender();
  }

  function showMarker(lon: number, lat: number): void {
    removeMarker();
    const added = now();
    const entity = deps.viewer.entities.add({
      position: Cesium.Cartesian3.fromDegrees(lon, lat, 0),
      billboard: {
        image: (deps.createPlaceMarkerImage ?? (() => createPlaceMarkerImage(doc)))(),
        heightReference: Cesium.HeightReference.CLAMP_TO_GROUND,
        disableDepthTestDistance: Number.POSITIVE_INFINITY,
        scale: new Cesium.CallbackProperty(() => 0.9 + 0.22 * Math.sin(14 * ((now() - added) / 1000)), false),
      },
    });
    const own: PulseMarker = {
      entity,
      frameTimer: timers.setInterval(() => deps.viewer.scene.requestRender(), MARKER_FRAME_MS),
      removeTimer: null,
    };
    // Each marker's timer removes that marker only, never a later one.
    own.removeTimer = timers.setTimeout(() => {
      if (marker === own) removeMarker();
    }, MARKER_LIFE_MS);
    marker = own;
    deps.viewer.scene.requestRender();
  }

  function flyToPlace(result: PlaceResult): void {
    const label = placeLabel(result);
    const { lon, lat } = placeCoordinates(result);
    if (!Number.isFinite(lon) || !Number.isFinite(lat)) {
      deps.setStatus(`Invalid place result: ${label}`);
      return;
    }
    const range = approachRange(result);
    deps.stopPreview();
    deps.resetAllWeatherParticleSystems();
    // A new flight ends the pin of the one before.
    removeMarker();
    deps.viewer.camera.flyToBoundingSphere(new Cesium.BoundingSphere(Cesium.Cartesian3.fromDegrees(lon, lat, 0), Math.max(1_000, 0.2 * range)), {
      offset: new Cesium.HeadingPitchRange(0, Cesium.Math.toRadians(-55), range),
      duration: 0.75,
      complete: () => showMarker(lon, lat),
    });
    deps.setStatus(`Located ${typeof result.display_name === 'string' && result.display_name ? result.display_name : label}`);
  }

  async function addPlaceAsset(index: number): Promise<void> {
    const result = results[index];
    if (!result) return;
    const { lon, lat } = placeCoordinates(result);
    if (!Number.isFinite(lon) || !Number.isFinite(lat)) return;
    const label = placeLabel(result);
    const fileName = `${label}.geojson`;
    const sourceText = placeAssetText(result);
    try {
      const saved = await deps.storeVectorAsset(fileName, sourceText);
      deps.assets.unshift(createdGeoJsonAsset(deps.createAssetId(), fileName, sourceText, saved, deps.t('imported')));
      deps.renderAssetLibrary();
      deps.markProjectChanged(`Added ${label} place asset`);
      deps.setStatus(`Added ${label} to assets`);
    } catch (error) {
      deps.setStatus(`Could not save place asset: ${String(error).slice(0, 90)}`);
    }
  }

  const indexOf = (element: Element | null, attribute: string): number | null => {
    const value = element?.getAttribute(attribute);
    return value === null || value === undefined ? null : Number(value);
  };

  function flyAndClose(index: number | null): void {
    const result = index === null ? undefined : results[index];
    if (!result) return;
    flyToPlace(result);
    deps.setPanelOpen(PLACE_SEARCH_PANEL, false);
  }

  return {
    openPlaceSearchDialog(): void {
      deps.cancelDrawing();
      deps.setPanelOpen(PLACE_SEARCH_PANEL, true);
      renderPlaceSearchResults();
      timers.setTimeout(() => {
        const field = doc.getElementById('placeSearchInput');
        if (field instanceof HTMLElement) field.focus();
      }, FOCUS_DELAY_MS);
    },
    searchPlace,
    renderPlaceSearchResults,
    handlePlaceSearchResultClick(event: Event): void {
      const target = event.target instanceof Element ? event.target : null;
      const add = target?.closest('[data-add-place-index]') ?? null;
      if (add) {
        const index = indexOf(add, 'data-add-place-index');
        if (index !== null) void addPlaceAsset(index);
        return;
      }
      flyAndClose(indexOf(target?.closest('[data-place-index]') ?? null, 'data-place-index'));
    },
    handlePlaceSearchResultKeydown(event: KeyboardEvent): void {
      if (event.key !== 'Enter' && event.key !== ' ') return;
      const target = event.target instanceof Element ? event.target : null;
      const item = target?.closest('[data-place-index]') ?? null;
      if (!item || target?.closest('[data-add-place-index]')) return;
      event.preventDefault();
      flyAndClose(indexOf(item, 'data-place-index'));
    },
    flyToPlace,
    addPlaceAsset,
    getResults: (): readonly PlaceResult[] => results,
    hasMarker: () => marker !== null,
  };
}

export type PlaceSearchController = ReturnType<typeof placeSearchController>;
