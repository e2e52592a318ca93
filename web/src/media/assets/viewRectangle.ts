// The rectangle of the globe that the camera sees, in degrees.
import type * as CesiumTypes from 'cesium';
import type { ViewRectangleDegrees } from './assetOperations';

export function viewRectangleDegrees(viewer: Pick<CesiumTypes.Viewer, 'camera' | 'scene'>): ViewRectangleDegrees | null {
  const rectangle = viewer.camera.computeViewRectangle(viewer.scene.globe.ellipsoid);
  if (!rectangle) return null;
  const degrees = Cesium.Math.toDegrees;
  return { south: degrees(rectangle.south), west: degrees(rectangle.west), north: degrees(rectangle.north), east: degrees(rectangle.east) };
}
