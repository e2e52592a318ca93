import type * as CesiumTypes from 'cesium';
import { beforeAll, describe, expect, it } from 'vitest';
import { installRealCesium } from '../testing/realCesium';
import { placeSearchController, type PlaceResultListProps, type PlaceSearchTimers } from './placeSearch';
import { approachRange, placeLabel, placeSearchUrl, placeTitle } from './placeResults';

let cesium: typeof CesiumTypes;
beforeAll(() => {
  cesium = installRealCesium();
});

const BEIJING = {
  display_name: 'Dongcheng, Beijing, Beijing Municipality, 100010, China',
  lat: '39.9288',
  lon: 116.3889,
  boundingbox: ['39.8', '39.9', '116.3', '116.4'],
};

describe('place results', () => {
  it('titles a result by its first part and labels it by its first three', () => {
    expect(placeTitle(BEIJING)).toBe('Dongcheng');
    expect(placeLabel(BEIJING)).toBe('Dongcheng, Beijing, Beijing Municipality');
    expect([placeTitle({ lat: 1.23456, lon: '-7.5' }), placeLabel({ display_name: ' ', lat: 0, lon: 0 })]).toEqual(['1.2346, -7.5000', '0.0000, 0.0000']);
  });

  it.each([
    [{}, 120_000],
    [{ boundingbox: [0, 0.1, 0, 0.05] }, 45_000],
    [{ boundingbox: ['0', '50', '0', '10'] }, 4_200_000],
    [{ boundingbox: [0, 1, 2] }, 120_000],
    [{ boundingbox: [0, 'x', 0, 1] }, 120_000],
  ])('approaches %j from %d m', (result, range) => {
    expect(approachRange(result)).toBe(range);
  });

  it('asks for eight JSON results without address details, the query form-encoded', () => {
    expect(placeSearchUrl('http://127.0.0.1:9/geo', 'Ürümqi & co')).toBe(
      'http://127.0.0.1:9/geo/search?format=jsonv2&q=%C3%9Cr%C3%BCmqi+%26+co&limit=8&addressdetails=0',
    );
  });
});

/** A fetch whose answers the test releases one by one; an abort rejects the pending call. */
function controlledFetch() {
  const calls: { url: string; init: RequestInit; answer(body: unknown, status?: number): void }[] = [];
  const fetch = (url: RequestInfo | URL, init: RequestInit = {}) =>
    new Promise<Response>((resolve, reject) => {
      init.signal?.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError')));
      calls.push({ url: String(url), init, answer: (body, status = 200) => resolve(new Response(JSON.stringify(body), { status })) });
    });
  return { fetch: fetch as typeof globalThis.fetch, calls };
}

function manualTimers() {
  let next = 1;
  const pending = new Map<number, { callback: () => void; at: number; every?: number }>();
  let clock = 0;
  const timers: PlaceSearchTimers = {
    setInterval: (callback, ms) => (pending.set(next, { callback, at: clock + ms, every: ms }), next++),
    setTimeout: (callback, ms) => (pending.set(next, { callback, at: clock + ms }), next++),
    clearInterval: (handle) => void pending.delete(handle as number),
    clearTimeout: (handle) => void pending.delete(handle as number),
  };
  const advance = (ms: number) => {
    const end = clock + ms;
    for (;;) {
      const due = [...pending.entries()].filter(([, t]) => t.at <= end).sort((a, b) => a[1].at - b[1].at)[0];
      if (!due) break;
      const [id, timer] = due;
      clock = timer.at;
      if (timer.every) timer.at += timer.every;
      else pending.delete(id);
      timer.callback();
    }
    clock = end;
  };
  return { timers, advance, now: () => clock, count: () => pending.size };
}

function setup({ projectSaved = true } = {}) {
  document.body.innerHTML = `<form id="placeSearchForm"><input id="placeSearchInput" /><button id="placeSearchSubmit"></button></form><div id="slot"></div>`;
  const { fetch, calls } = controlledFetch();
  const clock = manualTimers();
  const statuses: string[] = [];
  const lists: PlaceResultListProps[] = [];
  const assets: { id: string; name: string; sourceText: string }[] = [];
  const flights: { complete?: () => void }[] = [];
  const entities = new cesium.EntityCollection();
  const panels: [string, boolean][] = [];
  const controller = placeSearchController({
    t: (key) => key,
    setStatus: (text) => statuses.push(text),
    setPanelOpen: (name, open) => panels.push([name, open]),
    cancelDrawing: () => undefined,
    viewer: {
      camera: { flyToBoundingSphere: (_sphere, options) => void flights.push(options ?? {}) },
      entities,
      scene: { requestRender: () => undefined },
    },
    stopPreview: () => undefined,
    resetAllWeatherParticleSystems: () => undefined,
    storeVectorAsset: async (fileName) => {
      if (!projectSaved) throw new Error('Save the project before creating assets');
      return { path: `/p/x.assets/vectors/${fileName}`, sizeLabel: '220 B' };
    },
    assets,
    createAssetId: () => 'asset-9',
    renderAssetLibrary: () => undefined,
    markProjectChanged: () => undefined,
    getSearchBase: () => 'http://127.0.0.1:9',
    mountResults: (_slot, props) => void lists.push(props),
    createPlaceMarkerImage: () => 'data:image/png;base64,',
    fetch,
    timers: clock.timers,
    now: clock.now,
    log: () => undefined,
  });
  const submit = async (query: string) => {
    (document.getElementById('placeSearchInput') as HTMLInputElement).value = query;
    const done = controller.searchPlace(new Event('submit', { cancelable: true }));
    await Promise.resolve();
    return done;
  };
  const busy = () => document.getElementById('placeSearchForm')!.classList.contains('is-searching');
  return { controller, calls, statuses, lists, assets, flights, entities, panels, submit, busy, clock };
}

describe('place search', () => {
  it('sends nothing for a blank query', async () => {
    const { calls, submit, statuses } = setup();
    await submit('   ');
    expect(calls).toEqual([]);
    expect(statuses).toEqual([]);
  });

  it('aborts an overtaken search and shows only the newer answer', async () => {
    const { calls, statuses, lists, submit, busy, controller } = setup();
    const first = submit('Pari');
    const second = submit('Paris');
    await Promise.resolve();
    expect(calls.map((c) => c.init.signal?.aborted)).toEqual([true, false]);
    expect(calls[1].init.headers).toEqual({ Accept: 'application/json' });
    calls[0].answer([{ display_name: 'Stale', lat: 0, lon: 0 }]);
    await first;
    expect(busy()).toBe(true);
    calls[1].answer([BEIJING, { display_name: 'Paris, France', lat: '48.85', lon: '2.35' }]);
    await second;
    expect(busy()).toBe(false);
    expect(statuses).toEqual(['Searching Pari', 'Searching Paris', '2 place result(s)']);
    expect(lists.at(-1)?.items.map((i) => i.title)).toEqual(['Dongcheng', 'Paris']);
    expect(controller.getResults()).toHaveLength(2);
  });

  it('reports an error status and keeps the results of the last search', async () => {
    const { calls, statuses, submit, controller } = setup();
    const ok = submit('Beijing');
    await Promise.resolve();
    calls[0].answer([BEIJING]);
    await ok;
    const failed = submit('Nowhere');
    await Promise.resolve();
    calls[1].answer({ error: 'busy' }, 503);
    await failed;
    expect(statuses.at(-1)).toBe('Place search failed: HTTP 503');
    expect(controller.getResults()).toEqual([BEIJING]);
    const empty = submit('Atlantis');
    await Promise.resolve();
    calls[2].answer([]);
    await empty;
    expect(statuses.at(-1)).toBe('No place found: Atlantis');
  });

  it('stores a result as a point asset named by its label', async () => {
    const { calls, submit, controller, assets, statuses } = setup();
    const done = submit('Dongcheng');
    await Promise.resolve();
    calls[0].answer([BEIJING]);
    await done;
    await controller.addPlaceAsset(0);
    expect(assets[0]).toMatchObject({ id: 'asset-9', name: 'Dongcheng, Beijing, Beijing Municipality.geojson', kind: 'geojson' });
    expect(JSON.parse(assets[0].sourceText)).toEqual({
      type: 'FeatureCollection',
      features: [{ type: 'Feature', properties: { name: 'Dongcheng, Beijing, Beijing Municipality' }, geometry: { type: 'Point', coordinates: [116.3889, 39.9288] } }],
    });
    expect(statuses.at(-1)).toBe('Added Dongcheng, Beijing, Beijing Municipality to assets');
  });

  it('refuses to store a result in an unsaved project', async () => {
    const { calls, submit, controller, statuses } = setup({ projectSaved: false });
    const done = submit('Dongcheng');
    await Promise.resolve();
    calls[0].answer([BEIJING]);
    await done;
    await controller.addPlaceAsset(0);
    expect(statuses.at(-1)).toBe('Could not save place asset: Error: Save the project before creating assets');
  });

  it('gives each pin its own timers: a later flight is never cut short by an earlier pin', () => {
    const { controller, flights, entities, clock } = setup();
    controller.flyToPlace(BEIJING);
    flights[0].complete?.();
    expect(entities.values).toHaveLength(1);
    clock.advance(1_000);
    controller.flyToPlace({ display_name: 'Paris', lat: 48.85, lon: 2.35 });
    expect(entities.values).toHaveLength(0);
    clock.advance(500);
    flights[1].complete?.();
    const second = entities.values[0];
    clock.advance(1_000);
    expect(entities.values).toEqual([second]);
    clock.advance(800);
    expect(entities.values).toEqual([]);
    expect(clock.count()).toBe(0);
  });

  it('refuses a result without coordinates', () => {
    const { controller, flights, statuses } = setup();
    controller.flyToPlace({ display_name: 'Nowhere, Land', lat: 'north' });
    expect(flights).toEqual([]);
    expect(statuses.at(-1)).toBe('Invalid place result: Nowhere, Land');
  });
});
