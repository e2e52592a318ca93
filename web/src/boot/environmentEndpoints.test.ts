import { describe, expect, it } from 'vitest';
import { resolveGlobeEndpoints } from '../model/endpoints';
import { applyEnvironmentEndpoints, ENDPOINTS_OPERATION } from './environmentEndpoints';

describe('service addresses from the environment', () => {
  it('adds the back end\'s overrides under the page\'s own and lets the endpoint table judge them', async () => {
    const page: { __VISTAROAM_ENDPOINTS__?: unknown } = { __VISTAROAM_ENDPOINTS__: { openStreetMap: 'http://127.0.0.1:2/own' } };
    const asked: string[] = [];
    await applyEnvironmentEndpoints(async (name) => {
      asked.push(name);
      return { openStreetMap: 'http://127.0.0.1:1/env', arcgisOnline: 'http://127.0.0.1:1/arcgis', maptiler: 'ftp://x' };
    }, page);
    expect(asked).toEqual([ENDPOINTS_OPERATION]);
    const endpoints = resolveGlobeEndpoints(page.__VISTAROAM_ENDPOINTS__);
    expect(endpoints.openStreetMap).toBe('http://127.0.0.1:2/own');
    expect(endpoints.arcgisOnline).toBe('http://127.0.0.1:1/arcgis');
    expect(endpoints.maptiler).toBe('https://api.maptiler.com');
  });

  it('takes the cloud service address out of the table into its own page entry', async () => {
    const page: { __VISTAROAM_ENDPOINTS__?: unknown; __VISTAROAM_CLOUD_URL__?: unknown } = {};
    await applyEnvironmentEndpoints(async () => ({ cloudService: 'https://cloud.example', osm: 'http://127.0.0.1:1/osm' }), page);
    expect(page).toEqual({ __VISTAROAM_CLOUD_URL__: 'https://cloud.example', __VISTAROAM_ENDPOINTS__: { osm: 'http://127.0.0.1:1/osm' } });
  });

  it.each([
    ['a rejected call', async () => Promise.reject(new Error('Command environment.endpoints not found'))],
    ['an empty table', async () => ({})],
    ['an answer that is no table', async () => ['http://127.0.0.1:1']],
  ])('leaves the page untouched after %s', async (_what, invoke) => {
    const page: { __VISTAROAM_ENDPOINTS__?: unknown } = {};
    await applyEnvironmentEndpoints(invoke, page);
    expect(page).toEqual({});
  });
});
