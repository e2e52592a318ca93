import type { Viewer } from 'cesium';

// The offline globe: CesiumJS's bundled Natural Earth II imagery, ion off,
// and none of the widgets that would reach a web service (base-layer picker,
// geocoder). No request of this viewer leaves the machine.
export function createOfflineGlobe(container: HTMLElement): Viewer {
  Cesium.Ion.defaultAccessToken = '';
  const imagery = Cesium.TileMapServiceImageryProvider.fromUrl(
    Cesium.buildModuleUrl('Assets/Textures/NaturalEarthII'),
  );
  return new Cesium.Viewer(container, {
    baseLayer: Cesium.ImageryLayer.fromProviderAsync(imagery, {}),
    baseLayerPicker: false,
    geocoder: false,
    animation: false,
    timeline: false,
    homeButton: false,
    sceneModePicker: false,
    navigationHelpButton: false,
    fullscreenButton: false,
    infoBox: false,
    selectionIndicator: false,
    creditContainer: document.createElement('div'),
  });
}
