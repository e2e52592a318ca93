// A small stand-in for the parts of the CesiumJS global that the scene
// controllers touch, so that their logic can be tested without WebGL.
// Provider factories answer through `behaviour`, keyed by the address asked for.

type Behaviour = 'ok' | 'fail' | Promise<unknown> | ((address: string) => unknown);

export interface FakeProvider {
  kind: string;
  address: string;
  options?: unknown;
}

export class FakeResource {
  url: string;
  queryParameters: Record<string, string>;
  constructor(options: { url: string; queryParameters?: Record<string, string> }) {
    this.url = options.url;
    this.queryParameters = options.queryParameters ?? {};
  }
}

export class FakeImageryLayer {
  alpha = 1;
  brightness = 1;
  contrast = 1;
  hue = 0;
  saturation = 1;
  gamma = 1;
  show = true;
  destroyed = false;
  constructor(
    public imageryProvider: FakeProvider,
    options: { alpha?: number } = {},
  ) {
    if (options.alpha !== undefined) this.alpha = options.alpha;
  }
}

export class FakeImageryLayerCollection {
  items: FakeImageryLayer[] = [];
  get length() {
    return this.items.length;
  }
  get(i: number) {
    return this.items[i];
  }
  add(layer: FakeImageryLayer, index?: number) {
    if (index === undefined) this.items.push(layer);
    else this.items.splice(index, 0, layer);
  }
  remove(layer: FakeImageryLayer, destroy = true) {
    const i = this.items.indexOf(layer);
    if (i < 0) return false;
    this.items.splice(i, 1);
    if (destroy) layer.destroyed = true;
    return true;
  }
  contains(layer: FakeImageryLayer) {
    return this.items.includes(layer);
  }
  raiseToTop(layer: FakeImageryLayer) {
    if (this.remove(layer, false)) this.items.push(layer);
  }
}

function addressOf(target: unknown): string {
  return target instanceof FakeResource ? target.url : String(target);
}

export function createFakeCesium() {
  const behaviour = new Map<string, Behaviour>();
  const created: FakeProvider[] = [];

  /** Answers a provider request by the first behaviour whose key the address contains. */
  function answer(kind: string, target: unknown, options?: unknown): Promise<FakeProvider> {
    const address = addressOf(target);
    const provider: FakeProvider = { kind, address, options: options ?? target };
    let rule: Behaviour = 'ok';
    for (const [key, value] of behaviour) if (address.includes(key)) rule = value;
    const settle = async (): Promise<FakeProvider> => {
      if (rule === 'fail') throw new Error(`request to ${address} failed`);
      if (typeof rule === 'function') {
        await rule(address);
      } else if (rule !== 'ok') {
        await rule;
      }
      created.push(provider);
      return provider;
    };
    return settle();
  }

  const syncProvider = (kind: string) =>
    class {
      kind = kind;
      address: string;
      options: unknown;
      constructor(options: { url: unknown }) {
        this.address = addressOf(options.url);
        this.options = options;
        created.push(this as unknown as FakeProvider);
      }
    };

  class Color {
    constructor(public css: string) {}
    static fromCssColorString(css: string) {
      return new Color(css);
    }
    static BLACK = new Color('black');
  }

  const cesium = {
    Resource: FakeResource,
    ImageryLayer: FakeImageryLayer,
    UrlTemplateImageryProvider: syncProvider('url-template'),
    OpenStreetMapImageryProvider: syncProvider('osm'),
    ArcGisMapServerImageryProvider: { fromUrl: (url: unknown, o: unknown) => answer('arcgis-mapserver', url, o) },
    IonImageryProvider: { fromAssetId: (id: number, o: unknown) => answer('ion-imagery', `ion-imagery:${id}`, o) },
    TileMapServiceImageryProvider: { fromUrl: (url: unknown) => answer('tms', url) },
    buildModuleUrl: (path: string) => `/cesium/${path}`,
    CesiumTerrainProvider: { fromUrl: (url: unknown, o: unknown) => answer('quantized-mesh', url, { target: url, ...(o as object) }) },
    ArcGISTiledElevationTerrainProvider: { fromUrl: (url: unknown, o: unknown) => answer('arcgis-elevation', url, o) },
    IonResource: { fromAssetId: (id: number, o: unknown) => answer('ion-resource', `ion-asset:${id}`, o) },
    EllipsoidTerrainProvider: class {
      kind = 'ellipsoid';
    },
    PostProcessStage: class {
      enabled = true;
      constructor(public options: { name: string }) {}
    },
    Color,
    Math: { toRadians: (deg: number) => (deg * Math.PI) / 180 },
    createOsmBuildingsAsync: () => answer('osm-buildings', 'osm-buildings').then((p) => ({ ...p, show: true })),
    Cartesian3: {
      fromDegrees: (lon: number, lat: number, height = 0, _e?: unknown, result?: Record<string, number>) => {
        const r = result ?? {};
        Object.assign(r, { lon, lat, height });
        return r;
      },
    },
    HeadingPitchRoll: {
      fromDegrees: (heading: number, pitch: number, roll: number) => ({ heading, pitch, roll, degrees: true }),
    },
    JulianDate: {
      addSeconds: (start: { seconds: number }, s: number, result: { seconds: number }) => {
        result.seconds = start.seconds + s;
        return result;
      },
    },
  };

  return { cesium, behaviour, created };
}

export type FakeCesium = ReturnType<typeof createFakeCesium>;

/** A fake viewer with the members the scene controllers use. */
export function createFakeViewer() {
  const stages: unknown[] = [];
  const primitives: unknown[] = [];
  const viewer = {
    imageryLayers: new FakeImageryLayerCollection(),
    terrainProvider: null as unknown,
    renders: 0,
    scene: {
      requestRender: () => {
        viewer.renders += 1;
      },
      postProcessStages: { add: (s: unknown) => stages.push(s), fxaa: { enabled: true } },
      primitives: { add: (p: unknown) => primitives.push(p) },
      globe: { baseColor: null as unknown },
    },
    stages,
    primitives,
  };
  return viewer;
}
