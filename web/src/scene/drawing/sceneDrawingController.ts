// Drawing a point, a line or an area on the globe: collects the clicked
// vertices, shows them clamped to the ground, and builds the pending shape
// that the confirm dialog offers to keep as an asset.
import type * as CesiumTypes from 'cesium';
import type { Position } from '../../model/geojson';
import { drawingFileName, pendingDrawing, type DrawMode, type PendingDrawing } from './drawingGeoJson';

export const DRAWING_BODY_CLASS = 'is-drawing-scene';
const SAME_VERTEX_DEGREES = 0.000001;
const VERTEX_COLOR = '#7cf6b7';
const VERTEX_OUTLINE = '#05140c';

export interface DrawingViewer {
  entities: Pick<CesiumTypes.EntityCollection, 'add' | 'remove'>;
  scene: {
    pickPositionSupported?: boolean;
    pickPosition?(position: CesiumTypes.Cartesian2): CesiumTypes.Cartesian3 | undefined;
    globe: { ellipsoid: CesiumTypes.Ellipsoid };
    requestRender(): void;
  };
  camera: Pick<CesiumTypes.Camera, 'pickEllipsoid'>;
}

export interface SceneDrawingDeps {
  viewer: DrawingViewer;
  stopPreview(): void;
  onStatus(text: string): void;
  setConfirmOpen(open: boolean): void;
  /** Refreshes the toolbar's drawing buttons. */
  syncDrawingButtons?(): void;
  /** The number the next asset id will carry, read without using it up. */
  peekAssetNumber(): number;
  /** A shape was completed: the dialog shows it. */
  onPendingReady?(pending: PendingDrawing): void;
  doc?: Document;
}

export function sceneDrawingController(deps: SceneDrawingDeps) {
  const { viewer } = deps;
  const doc = deps.doc ?? document;
  let mode: DrawMode | null = null;
  let vertices: Position[] = [];
  let preview: CesiumTypes.Entity[] = [];
  let pending: PendingDrawing | null = null;

  const ground = ([lon, lat]: Position) => Cesium.Cartesian3.fromDegrees(lon, lat, 0);
  const color = (alpha = 1) => Cesium.Color.fromCssColorString(VERTEX_COLOR).withAlpha(alpha);

  function clearPreview(): void {
    for (const entity of preview) viewer.entities.remove(entity);
    preview = [];
  }

  function redrawPreview(): void {
    clearPreview();
    vertices.forEach((vertex, i) => {
      preview.push(
        viewer.entities.add({
          position: ground(vertex),
          point: {
            pixelSize: i === vertices.length - 1 ? 10 : 7,
            color: color(),
            outlineColor: Cesium.Color.fromCssColorString(VERTEX_OUTLINE),
            outlineWidth: 2,
            heightReference: Cesium.HeightReference.CLAMP_TO_GROUND,
            disableDepthTestDistance: Number.POSITIVE_INFINITY,
          },
        }),
      );
    });
    if (vertices.length >= 2 && mode !== 'point') {
      const closed = mode === 'area' && vertices.length >= 3;
      const path = (closed ? [...vertices, vertices[0]] : vertices).map(ground);
      preview.push(viewer.entities.add({ polyline: { positions: path, width: 3, material: color(0.92), clampToGround: true } }));
    }
    if (mode === 'area' && vertices.length >= 3) {
      preview.push(
        viewer.entities.add({
          polygon: { hierarchy: new Cesium.PolygonHierarchy(vertices.map(ground)), material: color(0.18), heightReference: Cesium.HeightReference.CLAMP_TO_GROUND },
        }),
      );
    }
    viewer.scene.requestRender();
  }

  function leaveMode(): void {
    mode = null;
    doc.body.classList.remove(DRAWING_BODY_CLASS);
    deps.syncDrawingButtons?.();
  }

  function cancel(): void {
    clearPreview();
    viewer.scene.requestRender();
    pending = null;
    deps.setConfirmOpen(false);
    vertices = [];
    leaveMode();
  }

  function globePoint(position: CesiumTypes.Cartesian2): Position | null {
    const scene = viewer.scene;
    let cartesian = scene.pickPositionSupported ? scene.pickPosition?.(position) : undefined;
    if (!cartesian) cartesian = viewer.camera.pickEllipsoid(position, scene.globe.ellipsoid);
    if (!cartesian) return null;
    const cartographic = Cesium.Cartographic.fromCartesian(cartesian);
    if (!cartographic) return null;
    return [Cesium.Math.toDegrees(cartographic.longitude), Cesium.Math.toDegrees(cartographic.latitude)];
  }

  function complete(): void {
    if (!mode) return;
    if (mode === 'line' && vertices.length < 2) return deps.onStatus('Line needs at least 2 points');
    if (mode === 'area' && vertices.length < 3) return deps.onStatus('Area needs at least 3 points');
    pending = pendingDrawing(mode, vertices, drawingFileName(mode, deps.peekAssetNumber()));
    leaveMode();
    deps.onPendingReady?.(pending);
  }

  return {
    start(next: DrawMode): void {
      if (mode === next) return cancel();
      cancel();
      deps.stopPreview();
      mode = next;
      vertices = [];
      doc.body.classList.add(DRAWING_BODY_CLASS);
      deps.syncDrawingButtons?.();
      deps.onStatus(next === 'point' ? 'Click scene to draw point' : `Click to add ${next} vertices, double-click to finish`);
    },
    cancel,
    addVertex(position: CesiumTypes.Cartesian2): void {
      if (!mode) return;
      const vertex = globePoint(position);
      if (!vertex) return deps.onStatus('Cannot draw here');
      const last = vertices[vertices.length - 1];
      if (last && Math.abs(last[0] - vertex[0]) <= SAME_VERTEX_DEGREES && Math.abs(last[1] - vertex[1]) <= SAME_VERTEX_DEGREES) {
        // The second click of a double click: it finishes a line or an area.
        if (mode !== 'point') complete();
        return;
      }
      vertices.push(vertex);
      redrawPreview();
      if (mode === 'point') complete();
    },
    complete,
    clearPending: cancel,
    /** Marks the pending shape as being stored and gives it; none, or one already being stored, gives nothing. */
    beginSaving(): PendingDrawing | null {
      if (!pending || pending.saving) return null;
      pending = { ...pending, saving: true };
      return pending;
    },
    /** Ends a store begun by `beginSaving`: a stored shape is let go, one not stored waits for another try. */
    endSaving(shape: PendingDrawing, stored: boolean): void {
      if (pending !== shape) return;
      if (stored) cancel();
      else pending = { ...shape, saving: false };
    },
    getActiveMode: () => mode,
    getPendingAsset: () => pending,
  };
}

export type SceneDrawingController = ReturnType<typeof sceneDrawingController>;
