// Owns CesiumJS's label and icon collections of the vector place labels and
// redraws them when the view has changed enough: at most once per interval,
// and only when the coarse view key differs (or a refresh is forced).
import type * as CesiumTypes from 'cesium';
import { landmarkIconCategory, type LabelFeature, type LabelLevels, type LandmarkIconCategory } from './placeLabelCatalogue';
import {
  placeLabelViewKey,
  selectPlaceLabels,
  PLACE_LABEL_LIMIT,
  PLACE_LABEL_UPDATE_INTERVAL_MS,
  type CameraGround,
  type PlacedLabel,
  type ViewRectangle,
} from './placeLabelPlacement';
import {
  clampLabelSizeMultiplier,
  ICON_FADE_BY_DISTANCE,
  ICON_PIXEL_OFFSET,
  ICON_SCALE_BY_DISTANCE,
  LABEL_SCALE_BY_DISTANCE,
  labelFadeByDistance,
  landmarkIconScale,
  placeLabelFillColor,
  placeLabelFont,
  placeLabelOutlineColor,
  placeLabelOutlineWidth,
  placeLabelPixelOffset,
  placeLabelScale,
  type LabelColour,
} from './placeLabelStyle';
import { placeIconSvg, svgDataUrl } from '../overlays/markerImages';

export interface VectorPlaceLabelRuntimeDeps {
  viewer: CesiumTypes.Viewer;
  limit?: number;
  updateIntervalMs?: number;
  getFeatures(): readonly LabelFeature[];
  getLevels(): Partial<LabelLevels>;
  getSizeMultiplier(): unknown;
  /** Milliseconds of a monotonic clock; the performance clock by default. */
  now?(): number;
}

const nearFar = ([near, nearValue, far, farValue]: readonly number[]) => new Cesium.NearFarScalar(near, nearValue, far, farValue);
const colour = ({ hex, alpha }: LabelColour) => Cesium.Color.fromCssColorString(hex).withAlpha(alpha);

export function vectorPlaceLabelRuntime(deps: VectorPlaceLabelRuntimeDeps) {
  const { viewer } = deps;
  const limit = deps.limit ?? PLACE_LABEL_LIMIT;
  const interval = deps.updateIntervalMs ?? PLACE_LABEL_UPDATE_INTERVAL_MS;
  const now = deps.now ?? (() => performance.now());
  let enabled = false;
  let labels: CesiumTypes.LabelCollection | null = null;
  let icons: CesiumTypes.BillboardCollection | null = null;
  let lastUpdate = -Infinity;
  let lastKey: string | null = null;
  let placed: PlacedLabel[] = [];
  const iconUrls = new Map<LandmarkIconCategory, string>();
  const anchors = new WeakMap<LabelFeature, CesiumTypes.Cartesian3>();

  function ensureLabels(): CesiumTypes.LabelCollection {
    const collection =
      labels ??
      viewer.scene.primitives.add(new Cesium.LabelCollection({ scene: viewer.scene, blendOption: Cesium.BlendOption.OPAQUE_AND_TRANSLUCENT }));
    labels = collection;
    return collection;
  }

  function ensureIcons(): CesiumTypes.BillboardCollection {
    const collection =
      icons ??
      viewer.scene.primitives.add(new Cesium.BillboardCollection({ scene: viewer.scene, blendOption: Cesium.BlendOption.OPAQUE_AND_TRANSLUCENT }));
    icons = collection;
    return collection;
  }

  function anchorOf(feature: LabelFeature): CesiumTypes.Cartesian3 {
    let anchor = anchors.get(feature);
    if (!anchor) {
      anchor = Cesium.Cartesian3.fromDegrees(feature.lon, feature.lat, 0);
      anchors.set(feature, anchor);
    }
    return anchor;
  }

  function iconUrl(category: LandmarkIconCategory): string {
    let url = iconUrls.get(category);
    if (!url) {
      url = svgDataUrl(placeIconSvg(category));
      iconUrls.set(category, url);
    }
    return url;
  }

  function readCamera(): { camera: CameraGround; rectangle: ViewRectangle | null } {
    const ground = viewer.camera.positionCartographic;
    const camera = {
      lon: Cesium.Math.toDegrees(ground.longitude),
      lat: Cesium.Math.toDegrees(ground.latitude),
      height: ground.height,
    };
    const rectangle = viewer.camera.computeViewRectangle(viewer.scene.globe.ellipsoid) ?? null;
    return { camera, rectangle };
  }

  function draw(chosen: readonly PlacedLabel[], height: number, multiplier: number): void {
    const labelCollection = ensureLabels();
    const iconCollection = ensureIcons();
    for (const { feature, landmark } of chosen) {
      const position = anchorOf(feature);
      const [offsetX, offsetY] = placeLabelPixelOffset(feature);
      labelCollection.add({
        position,
        text: feature.name,
        font: placeLabelFont(feature, multiplier),
        fillColor: colour(placeLabelFillColor(feature)),
        outlineColor: colour(placeLabelOutlineColor(feature)),
        outlineWidth: placeLabelOutlineWidth(feature),
        style: Cesium.LabelStyle.FILL_AND_OUTLINE,
        heightReference: Cesium.HeightReference.CLAMP_TO_GROUND,
        verticalOrigin: Cesium.VerticalOrigin.CENTER,
        horizontalOrigin: landmark ? Cesium.HorizontalOrigin.LEFT : Cesium.HorizontalOrigin.CENTER,
        pixelOffset: new Cesium.Cartesian2(offsetX, offsetY),
        scale: placeLabelScale(feature, height),
        scaleByDistance: nearFar(LABEL_SCALE_BY_DISTANCE),
        translucencyByDistance: nearFar(labelFadeByDistance(feature)),
      });
      if (!landmark) continue;
      iconCollection.add({
        position,
        image: iconUrl(landmarkIconCategory(feature)),
        heightReference: Cesium.HeightReference.CLAMP_TO_GROUND,
        verticalOrigin: Cesium.VerticalOrigin.CENTER,
        horizontalOrigin: Cesium.HorizontalOrigin.CENTER,
        pixelOffset: new Cesium.Cartesian2(ICON_PIXEL_OFFSET[0], ICON_PIXEL_OFFSET[1]),
        scale: landmarkIconScale(feature, height),
        scaleByDistance: nearFar(ICON_SCALE_BY_DISTANCE),
        translucencyByDistance: nearFar(ICON_FADE_BY_DISTANCE),
      });
    }
  }

  function update(force = false): void {
    if (!enabled) return;
    const time = now();
    if (!force && time - lastUpdate < interval) return;
    lastUpdate = time;
    const { camera, rectangle } = readCamera();
    const multiplier = clampLabelSizeMultiplier(deps.getSizeMultiplier());
    const key = placeLabelViewKey(camera, rectangle, multiplier);
    if (!force && key === lastKey) return;
    lastKey = key;
    ensureLabels().removeAll();
    ensureIcons().removeAll();
    const scene = viewer.scene;
    placed = selectPlaceLabels({
      features: deps.getFeatures(),
      levels: deps.getLevels(),
      camera,
      rectangle,
      multiplier,
      limit,
      project: (feature) => scene.cartesianToCanvasCoordinates(anchorOf(feature)),
    });
    draw(placed, camera.height, multiplier);
    scene.requestRender();
  }

  function destroy(): void {
    const primitives = viewer.scene.primitives;
    if (labels) primitives.remove(labels);
    if (icons) primitives.remove(icons);
    labels = null;
    icons = null;
    lastKey = null;
    placed = [];
    viewer.scene.requestRender();
  }

  return {
    enable(flag: boolean): void {
      enabled = flag;
      if (!flag) {
        destroy();
        return;
      }
      ensureLabels();
      lastKey = null;
      update(true);
    },
    update,
    invalidate(): void {
      lastKey = null;
    },
    destroy,
    isEnabled: () => enabled,
    /** The labels drawn now, best first: name, level and screen position when chosen. */
    getPlacedLabels: () => placed.map(({ feature, landmark, x, y }) => ({ id: feature.id, name: feature.name, level: feature.level, landmark, x, y })),
  };
}

export type VectorPlaceLabelRuntime = ReturnType<typeof vectorPlaceLabelRuntime>;
