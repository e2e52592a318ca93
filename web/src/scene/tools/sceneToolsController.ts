// The scene toolbar's tools: shape drawing with its confirm dialog, and place
// search. Both keep what they make as GeoJSON assets of the project.
import type * as CesiumTypes from 'cesium';
import type { DrawMode } from '../drawing/drawingGeoJson';
import type { SceneDrawingController } from '../drawing/sceneDrawingController';
import { placeSearchController, type PlaceSearchDeps } from '../search/placeSearch';
import { errorText } from '../../bridge/errorText';
import { createdGeoJsonAsset } from './createdAssets';

const MODE_LABEL_KEY: Record<DrawMode, string> = { point: 'drawingPointLabel', line: 'drawingLineLabel', area: 'drawingAreaLabel' };

export interface SceneToolsDeps extends Omit<PlaceSearchDeps, 'cancelDrawing'> {
  drawingController: SceneDrawingController;
  /** Redraws the draw-confirm dialog from the pending drawing. */
  syncDrawConfirmDialog(): void;
}

/** Every toolbar button of a drawing mode is highlighted exactly while its mode is active. */
export function syncDrawingButtons(mode: DrawMode | null, doc: Document = document): void {
  for (const button of doc.querySelectorAll('[data-draw-mode]')) {
    button.classList.toggle('is-active', button.getAttribute('data-draw-mode') === mode);
  }
}

export function sceneToolsController(deps: SceneToolsDeps) {
  const drawing = deps.drawingController;
  const doc = deps.doc ?? document;

  function discardPendingDrawAsset(): void {
    // The shape being stored is waited for: it becomes an asset or comes back to the dialog.
    if (drawing.getPendingAsset()?.saving) return;
    deps.setStatus('Drawing discarded');
    drawing.clearPending();
    deps.syncDrawConfirmDialog();
  }

  const cancelDrawing = () => drawing.cancel();

  async function confirmPendingDrawAsset(): Promise<void> {
    if (!drawing.getPendingAsset()) return discardPendingDrawAsset();
    // One store at a time: a second click while the first is stored does nothing.
    const pending = drawing.beginSaving();
    if (!pending) return;
    deps.syncDrawConfirmDialog();
    try {
      const saved = await deps.storeVectorAsset(pending.name, pending.sourceText);
      deps.assets.unshift(createdGeoJsonAsset(deps.createAssetId(), pending.name, pending.sourceText, saved, deps.t('imported')));
      deps.renderAssetLibrary();
      deps.markProjectChanged(`Drew ${pending.name}`);
      deps.setStatus(`Added ${pending.name} to assets`);
      drawing.endSaving(pending, true);
    } catch (error) {
      // The shape, its preview and the dialog stay: save the project and confirm again.
      drawing.endSaving(pending, false);
      deps.setStatus(`Could not save drawing: ${errorText(error, 90)}`);
    }
    deps.syncDrawConfirmDialog();
  }

  const search = placeSearchController({ ...deps, cancelDrawing });

  return {
    startDrawing: (mode: DrawMode) => drawing.start(mode),
    cancelDrawing,
    addDrawingVertex: (position: CesiumTypes.Cartesian2) => drawing.addVertex(position),
    completeDrawing: () => drawing.complete(),
    confirmPendingDrawAsset,
    discardPendingDrawAsset,
    getDrawConfirmDetail: (mode: string, pointCount: number): string => {
      const key = MODE_LABEL_KEY[mode as DrawMode] ?? MODE_LABEL_KEY.point;
      return `${deps.t(key)} / ${pointCount} ${deps.t('pointsCount')}. ${deps.t('drawingTemporaryHint')}`;
    },
    syncDrawingButtons: () => syncDrawingButtons(drawing.getActiveMode(), doc),
    ...search,
  };
}

export type SceneToolsController = ReturnType<typeof sceneToolsController>;
