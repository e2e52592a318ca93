// The globe viewer of the studio: the tuned viewer drawing CesiumJS's bundled
// Natural Earth II imagery, so the globe shows with no network at all; the scene
// sources add other imagery and terrain later. A viewer that cannot be created
// (no WebGL) leaves a message in the canvas box instead of an empty page.
import type * as CesiumTypes from 'cesium';
import { createGlobeViewer } from '../../scene/globe/viewerSetup';
import { registerOverlayMaterials } from '../../scene/overlays/materials';

/**
 * `applyStoredIonToken` sets the default access token from the stored Cesium
 * ion token before the viewer exists; without one, ion stays unauthenticated.
 */
export function createGlobe(container: HTMLElement | null, applyStoredIonToken: () => void): CesiumTypes.Viewer {
  if (!container) throw new Error('the globe container was not rendered');
  if (typeof Cesium === 'undefined') throw new Error('CesiumJS did not load');
  applyStoredIonToken();
  // The overlay renderer's own materials, before anything draws with them.
  registerOverlayMaterials();
  const imagery = Cesium.TileMapServiceImageryProvider.fromUrl(Cesium.buildModuleUrl('Assets/Textures/NaturalEarthII'));
  const viewer = createGlobeViewer(container, undefined, {
    baseLayer: Cesium.ImageryLayer.fromProviderAsync(imagery, {}),
    creditContainer: container.ownerDocument.createElement('div'),
  });
  // For the cold-start benchmarks: when the globe first reaches the screen.
  const removeFirstFrameMark = viewer.scene.postRender.addEventListener(() => {
    removeFirstFrameMark();
    performance.mark('vistaroam:globe-first-frame');
  });
  return viewer;
}

export function showGlobeFailure(container: HTMLElement | null, error: unknown, setStatus: (text: string) => void): void {
  const cause = error instanceof Error ? error.message : String(error);
  const text = `The globe cannot be shown: ${cause}`;
  console.warn('Globe viewer could not be created:', error);
  setStatus(text);
  const host = container ?? document.getElementById('sceneCanvas');
  if (!host) return;
  const message = host.ownerDocument.createElement('p');
  message.className = 'globe-failure';
  message.setAttribute('role', 'alert');
  message.textContent = text;
  host.append(message);
}
