import type * as CesiumTypes from 'cesium';
import { beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { installRealCesium } from '../testing/realCesium';
import type { PlaceSearchViewer } from '../search/placeSearch';
import { sceneToolsController } from '../tools/sceneToolsController';
import { drawingFileName, pendingDrawing, roundCoordinate } from './drawingGeoJson';
import { sceneDrawingController, type DrawingViewer } from './sceneDrawingController';

let cesium: typeof CesiumTypes;
beforeAll(() => {
  cesium = installRealCesium();
});

describe('the GeoJSON of a drawn shape', () => {
  it('rounds to six decimals and keeps the members in their order', () => {
    expect(roundCoordinate(116.3912345678)).toBe(116.391235);
    const text = pendingDrawing('point', [[116.3912345678, 39.9]], drawingFileName('point', 3)).sourceText;
    expect(text).toBe(
      '{"type":"FeatureCollection","features":[{"type":"Feature","properties":{"name":"Point 3"},"geometry":{"type":"Point","coordinates":[116.391235,39.9]}}]}',
    );
  });

  it('closes an area ring and counts only the clicked vertices', () => {
    const pending = pendingDrawing('area', [[0, 0], [1, 0], [1, 1], [0, 1]], drawingFileName('area', 7));
    expect(pending).toMatchObject({ name: 'Area 7.geojson', pointCount: 4, mode: 'area' });
    const ring = JSON.parse(pending.sourceText).features[0].geometry.coordinates[0];
    expect(ring).toEqual([[0, 0], [1, 0], [1, 1], [0, 1], [0, 0]]);
    const line = JSON.parse(pendingDrawing('line', [[0, 0], [2, 2]], 'Line 1.geojson').sourceText).features[0].geometry;
    expect(line).toEqual({ type: 'LineString', coordinates: [[0, 0], [2, 2]] });
  });
});

/** A viewer whose clicks land where a table says: screen x is the longitude, y the latitude. */
function drawingViewer() {
  const entities = new cesium.EntityCollection();
  const camera: DrawingViewer['camera'] & PlaceSearchViewer['camera'] = {
    pickEllipsoid: (p: CesiumTypes.Cartesian2) => (p.x < 0 ? undefined : cesium.Cartesian3.fromDegrees(p.x, p.y, 0)),
    flyToBoundingSphere: () => undefined,
  };
  const viewer: DrawingViewer & PlaceSearchViewer & { renders: number; entities: CesiumTypes.EntityCollection } = {
    renders: 0,
    entities,
    scene: {
      pickPositionSupported: false,
      globe: { ellipsoid: cesium.Ellipsoid.WGS84 },
      requestRender: () => {
        viewer.renders += 1;
      },
    },
    camera,
  };
  return viewer;
}

function setup(projectPath: string | null = '/p/project.skyloom') {
  document.body.innerHTML = ['point', 'line', 'area'].map((m) => `<button data-draw-mode="${m}"></button>`).join('');
  const viewer = drawingViewer();
  const log: string[] = [];
  const assets: { id: string; name: string }[] = [];
  const stored: [string, string][] = [];
  let assetNumber = 4;
  let confirmOpen = false;
  const tools: { current?: ReturnType<typeof sceneToolsController> } = {};
  const drawing = sceneDrawingController({
    viewer,
    stopPreview: () => log.push('stop preview'),
    onStatus: (text) => log.push(text),
    setConfirmOpen: (open) => {
      confirmOpen = open;
    },
    syncDrawingButtons: () => tools.current?.syncDrawingButtons(),
    peekAssetNumber: () => assetNumber,
    onPendingReady: () => {
      confirmOpen = true;
      log.push('Drawing complete');
    },
  });
  tools.current = sceneToolsController({
    drawingController: drawing,
    syncDrawConfirmDialog: () => undefined,
    t: (key) => ({ drawingPointLabel: 'Point', drawingLineLabel: 'Line', pointsCount: 'point(s)', drawingTemporaryHint: 'The temporary drawing is shown on the map.', imported: 'Imported' })[key] ?? key,
    setStatus: (text) => log.push(text),
    setPanelOpen: () => undefined,
    viewer,
    stopPreview: () => undefined,
    resetAllWeatherParticleSystems: () => undefined,
    storeVectorAsset: async (fileName, text) => {
      if (!projectPath) throw new Error('Save the project before creating assets');
      stored.push([fileName, text]);
      return { path: `${projectPath}.assets/vectors/${fileName}`, sizeLabel: '1 KB' };
    },
    assets,
    createAssetId: () => `asset-${assetNumber++}`,
    renderAssetLibrary: () => log.push('library'),
    markProjectChanged: (label) => log.push(`mark ${label}`),
    getSearchBase: () => 'http://127.0.0.1:1',
  });
  const click = (lon: number, lat: number) => drawing.addVertex(new cesium.Cartesian2(lon, lat));
  return { viewer, drawing, tools: tools.current, log, assets, stored, click, isConfirmOpen: () => confirmOpen };
}

describe('drawing on the globe', () => {
  beforeEach(() => {
    document.body.className = '';
  });

  it('finishes a line with the second click of a double click and keeps it as an asset', async () => {
    const { drawing, tools, log, assets, stored, click, isConfirmOpen, viewer } = setup();
    tools.startDrawing('line');
    expect(document.body.classList.contains('is-drawing-scene')).toBe(true);
    expect(document.querySelector('[data-draw-mode="line"]')?.classList.contains('is-active')).toBe(true);
    click(10, 20);
    click(11, 21);
    click(12, 22);
    click(12, 22);
    expect(drawing.getActiveMode()).toBeNull();
    expect(isConfirmOpen()).toBe(true);
    expect(viewer.entities.values.length).toBe(4);
    expect(tools.getDrawConfirmDetail('line', 3)).toBe('Line / 3 point(s). The temporary drawing is shown on the map.');
    await tools.confirmPendingDrawAsset();
    expect(stored[0][0]).toBe('Line 4.geojson');
    expect(JSON.parse(stored[0][1]).features[0].geometry.coordinates).toHaveLength(3);
    expect(assets[0]).toMatchObject({ id: 'asset-4', name: 'Line 4.geojson', kind: 'geojson', fields: ['name'], importedAt: 'Imported', sizeLabel: '1 KB' });
    expect(log.slice(-3)).toEqual(['library', 'mark Drew Line 4.geojson', 'Added Line 4.geojson to assets']);
    expect(viewer.entities.values.length).toBe(0);
    expect(isConfirmOpen()).toBe(false);
  });

  it('refuses to finish a line of one vertex and keeps drawing', () => {
    const { drawing, log, click } = setup();
    drawing.start('line');
    click(10, 20);
    click(10, 20);
    expect(log.at(-1)).toBe('Line needs at least 2 points');
    expect(drawing.getActiveMode()).toBe('line');
    drawing.complete();
    expect(drawing.getPendingAsset()).toBeNull();
  });

  it('makes a point at once, toggles a mode off and reports a click that misses the globe', () => {
    const { drawing, log, click } = setup();
    drawing.start('point');
    click(-1, 0);
    expect(log.at(-1)).toBe('Cannot draw here');
    click(5, 6);
    expect(drawing.getPendingAsset()).toMatchObject({ mode: 'point', pointCount: 1, name: 'Point 4.geojson' });
    drawing.start('area');
    drawing.start('area');
    expect(drawing.getActiveMode()).toBeNull();
    expect(drawing.getPendingAsset()).toBeNull();
  });

  it('stores a shape once when Import is pressed twice, and lets no discard through while it is stored', async () => {
    const { drawing, tools, log, assets, stored, click, isConfirmOpen } = setup();
    drawing.start('point');
    click(5, 6);
    const first = tools.confirmPendingDrawAsset();
    expect(drawing.getPendingAsset()?.saving).toBe(true);
    tools.discardPendingDrawAsset();
    await Promise.all([first, tools.confirmPendingDrawAsset()]);
    expect(stored.map(([name]) => name)).toEqual(['Point 4.geojson']);
    expect(assets.map((asset) => asset.id)).toEqual(['asset-4']);
    expect(log.filter((line) => line.startsWith('mark '))).toEqual(['mark Drew Point 4.geojson']);
    expect(log).not.toContain('Drawing discarded');
    expect([drawing.getPendingAsset(), isConfirmOpen()]).toEqual([null, false]);
  });

  it('keeps the pending shape and the dialog when the project has no file yet', async () => {
    const { drawing, tools, log, assets, click, isConfirmOpen } = setup(null);
    drawing.start('point');
    click(5, 6);
    await tools.confirmPendingDrawAsset();
    expect(log.at(-1)).toBe('Could not save drawing: Save the project before creating assets');
    expect(assets).toEqual([]);
    // Back in the dialog, ready for another try.
    expect(drawing.getPendingAsset()?.saving).toBe(false);
    expect(isConfirmOpen()).toBe(true);
    tools.discardPendingDrawAsset();
    expect(log.at(-1)).toBe('Drawing discarded');
    expect(drawing.getPendingAsset()).toBeNull();
  });
});
