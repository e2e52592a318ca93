// @vitest-environment node
import { afterEach, describe, expect, it, vi } from 'vitest';
import { installTileRequestCache, isCacheableTileRequest, withTileRequestCache } from './tileRequestCache';
import { globeEndpoints, resolveGlobeEndpoints, serverKey } from '../../model/endpoints';

describe('isCacheableTileRequest', () => {
  afterEach(() => vi.unstubAllGlobals());

  it.each([
    ['a .png with a query, any host', 'http://127.0.0.1:9/tiles/1/2/3.png?v=2', undefined, true],
    ['a POST to the same address', 'http://127.0.0.1:9/tiles/1/2/3.png?v=2', { method: 'POST' }, false],
    ['a lower-case get', 'http://127.0.0.1:9/a.PNG', { method: 'get' }, true],
    ['a .json followed by a fragment', 'https://example.test/data.json#x', undefined, true],
    ['a query that merely contains json', 'https://example.test/search?format=json', undefined, false],
    ['a query string that itself ends in .json', 'https://example.test/get?file=a.json', undefined, true],
    ['a terrain tile', 'https://example.test/0/0/0.terrain?v=1.0.0', undefined, true],
    ['an ArcGIS Online host without extension', 'https://services.arcgisonline.com/ArcGIS/rest/services/x/MapServer?f=json', undefined, true],
    ['a look-alike host', 'https://evilarcgisonline.com/x', undefined, false],
    ['a data address', 'data:image/png;base64,AAAA', undefined, false],
    ['a blob-like scheme', 'blob:http://127.0.0.1/abc.png', undefined, false],
    ['an address that cannot be parsed', 'http://[::1', undefined, false],
  ])('%s', (_label, target, options, want) => {
    expect(isCacheableTileRequest(target, options as RequestInit | undefined)).toBe(want);
  });

  it('reads the method and address of a request object', () => {
    expect(isCacheableTileRequest(new Request('https://www.arcgis.com/sharing/x', { method: 'HEAD' }))).toBe(true);
    expect(isCacheableTileRequest(new Request('https://example.test/a.png', { method: 'DELETE' }))).toBe(false);
    expect(isCacheableTileRequest(new URL('https://example.test/a.glb'))).toBe(true);
  });

  it('resolves a relative address against the page first', () => {
    vi.stubGlobal('location', { href: 'http://127.0.0.1:4173/app/index.html' });
    expect(isCacheableTileRequest('../data/countries.geojson')).toBe(true);
    expect(isCacheableTileRequest('../ipc/save_project_file')).toBe(false);
  });
});

describe('the fetch wrapper', () => {
  it('adds force-cache to cacheable requests only and keeps the rest of the options', async () => {
    const seen: [unknown, RequestInit | undefined][] = [];
    const inner = (async (target: RequestInfo | URL, init?: RequestInit) => {
      seen.push([target, init]);
      return new Response('ok');
    }) as typeof fetch;
    const wrapped = withTileRequestCache(inner);
    await wrapped('http://127.0.0.1:9/t/1.png', { headers: { a: 'b' } });
    await wrapped('http://127.0.0.1:9/ipc/x', { method: 'POST', body: '{}' });
    expect(seen[0][1]).toEqual({ headers: { a: 'b' }, cache: 'force-cache' });
    expect(seen[1][1]).toEqual({ method: 'POST', body: '{}' });
  });

  it('passes errors through and installs once', async () => {
    const scope = { fetch: (async () => { throw new TypeError('offline'); }) as unknown as typeof fetch };
    installTileRequestCache(scope);
    const first = scope.fetch;
    installTileRequestCache(scope);
    expect(scope.fetch).toBe(first);
    await expect(scope.fetch('http://127.0.0.1:9/a.png')).rejects.toThrow('offline');
  });
});

describe('endpoints', () => {
  afterEach(() => vi.unstubAllGlobals());

  it('uses public defaults and applies valid overrides only', () => {
    const resolved = resolveGlobeEndpoints({
      arcgisOnline: 'http://127.0.0.1:5000/',
      openStreetMap: 'javascript:alert(1)',
      gaodeTiles: 'http://127.0.0.1:5001/g{s}',
      unknown: 'http://127.0.0.1:1',
    });
    expect(resolved.arcgisOnline).toBe('http://127.0.0.1:5000');
    expect(resolved.openStreetMap).toBe('https://tile.openstreetmap.org');
    expect(resolved.gaodeTiles).toBe('http://127.0.0.1:5001/g{s}');
    expect(resolved).not.toHaveProperty('unknown');
    expect(resolveGlobeEndpoints(null).cesiumIonApi).toBe('https://api.cesium.com');
  });

  it('reads overrides from the page global', () => {
    vi.stubGlobal('__VISTAROAM_ENDPOINTS__', { maptiler: 'http://127.0.0.1:7000' });
    expect(globeEndpoints().maptiler).toBe('http://127.0.0.1:7000');
  });

  it('keys servers by host and port', () => {
    expect(serverKey('https://api.cesium.com')).toBe('api.cesium.com:443');
    expect(serverKey('http://127.0.0.1:8080/x')).toBe('127.0.0.1:8080');
    expect(serverKey('not a url')).toBeNull();
  });
});
