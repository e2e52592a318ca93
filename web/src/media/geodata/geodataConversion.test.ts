import { describe, expect, it } from 'vitest';
import { parseDataVRegions } from './geodataDownloads';
import { osmJsonToGeoJson, overpassQuery } from './osmOverpass';
import { osmPresets } from './cloudResourceTree';
import { cleanGeoJsonPolygons } from './polygonCleaning';

const node = (id: number, lon: number, lat: number, tags?: Record<string, string>) => ({ type: 'node', id, lat, lon, ...(tags ? { tags } : {}) });

describe('Overpass queries', () => {
  it('wraps the preset in the JSON envelope with the box as south, west, north, east at six decimals', () => {
    expect(overpassQuery(osmPresets['osm-buildings'].query, { south: 39.9, west: 116.3, north: 40, east: 116.4 })).toBe(
      '[out:json][timeout:35];(way[building](39.900000,116.300000,40.000000,116.400000);relation[building](39.900000,116.300000,40.000000,116.400000););out body;>;out skel qt;',
    );
  });

  it('keeps the two backslashes of the high-speed rail pattern', () => {
    expect(osmPresets['osm-highspeed-rail'].query).toContain('[5-9][0-9][0-9])\\\\s*(km/h|kph)?$"');
    expect(osmPresets['osm-highspeed-rail'].query.split('\\').length - 1).toBe(2);
  });
});

describe('OpenStreetMap answers to GeoJSON', () => {
  const vertices = [node(1, 0, 0), node(2, 1, 0), node(3, 1, 1), node(4, 2, 2)];

  it('turns closed ways into Polygons, open or too short rings into LineStrings, and skips untagged vertices', () => {
    const result = osmJsonToGeoJson(
      {
        elements: [
          ...vertices,
          { type: 'way', id: 10, nodes: [1, 2, 3, 1], tags: { building: 'yes', name: 'Hall' } },
          { type: 'way', id: 11, nodes: [1, 2, 1], tags: { highway: 'path' } },
          { type: 'way', id: 12, nodes: [1, 99], tags: { highway: 'path' } },
          { type: 'way', id: 13, nodes: [1, 4] },
          node(5, 3, 3, { amenity: 'cafe' }),
        ],
      },
      '建筑轮廓',
    );
    expect(result.features.map((f) => [f.geometry.type, f.properties.osm_id, f.properties.name])).toEqual([
      ['Polygon', 10, 'Hall'],
      ['LineString', 11, '建筑轮廓'],
      ['Point', 5, '建筑轮廓'],
    ]);
    expect(result.features[0].geometry.coordinates).toEqual([[[0, 0], [1, 0], [1, 1], [0, 0]]]);
    expect(result.features[2].properties).toEqual({ amenity: 'cafe', name: '建筑轮廓', osm_type: 'node', osm_id: 5 });
  });

  it('gives each way member of a relation its own feature with the relation tags and identity', () => {
    const result = osmJsonToGeoJson(
      {
        elements: [
          ...vertices,
          node(6, 0.2, 0.1),
          node(7, 0.8, 0.1),
          node(8, 0.8, 0.5),
          { type: 'way', id: 20, nodes: [1, 2, 3, 1] },
          { type: 'way', id: 21, nodes: [6, 7, 8, 6] },
          {
            type: 'relation',
            id: 30,
            members: [
              { type: 'way', ref: 20, role: 'outer' },
              { type: 'way', ref: 21, role: 'inner' },
              { type: 'way', ref: 404, role: 'outer' },
              { type: 'node', ref: 1 },
            ],
            tags: { type: 'multipolygon', natural: 'water' },
          },
        ],
      },
      '河流与水系',
    );
    expect(result.features).toHaveLength(2);
    for (const feature of result.features) {
      expect(feature.geometry.type).toBe('Polygon');
      expect(feature.properties).toMatchObject({ natural: 'water', osm_type: 'relation', osm_id: 30, name: '河流与水系' });
    }
  });

  it('answers an empty collection for an answer without elements', () => {
    expect(osmJsonToGeoJson({ remark: 'timeout' }, 'x')).toEqual({ type: 'FeatureCollection', features: [] });
    expect(osmJsonToGeoJson(null, 'x').features).toEqual([]);
  });
});

describe('DataV regions', () => {
  it('reads the code from adcode, adCode or AD_CODE and the name from name or NAME, dropping features without a code', () => {
    const regions = parseDataVRegions({
      features: [
        { properties: { adcode: 110000, name: '北京市' } },
        { properties: { adCode: '310000', NAME: '上海市' } },
        { properties: { AD_CODE: 120000, name: 7 } },
        { properties: { adcode: { bad: true }, name: 'broken' } },
        { properties: { name: 'no code' } },
        {},
      ],
    });
    expect(regions).toEqual([
      { adcode: '110000', name: '北京市' },
      { adcode: '310000', name: '上海市' },
      { adcode: '120000', name: '120000' },
    ]);
  });
});

describe('Natural Earth polygon cleaning', () => {
  const polygon = (ring: unknown[]) => ({ type: 'Feature', properties: { n: 1 }, geometry: { type: 'Polygon', coordinates: [ring] } });

  it.each([
    ['drops a ring of two distinct points with its feature', [[0, 0], [1, 1], [0, 0]], null],
    ['closes an open triangle', [[0, 0], [1, 0], [1, 1]], [[0, 0], [1, 0], [1, 1], [0, 0]]],
    ['drops a position at latitude 91 and repeated positions', [[0, 0], [0, 0], [1, 0], [1, 91], [1, 1], [0, 0]], [[0, 0], [1, 0], [1, 1], [0, 0]]],
    ['drops a ring that encloses almost nothing', [[0, 0], [1e-5, 0], [1e-5, 1e-5], [0, 0]], null],
  ])('%s', (_label, ring, expected) => {
    const cleaned = cleanGeoJsonPolygons({ type: 'FeatureCollection', name: 'ne', features: [polygon(ring)] });
    expect(cleaned).toMatchObject({ type: 'FeatureCollection', name: 'ne' });
    expect(cleaned.features).toEqual(expected ? [polygon(expected)] : []);
  });

  it('cleans each polygon of a MultiPolygon and keeps lines and points as they are', () => {
    const line = { type: 'Feature', properties: {}, geometry: { type: 'LineString', coordinates: [[0, 0], [200, 0]] } };
    const multi = {
      type: 'Feature',
      properties: {},
      geometry: { type: 'MultiPolygon', coordinates: [[[[0, 0], [1, 0], [0, 0]]], [[[0, 0], [2, 0], [2, 2], [0, 0]]]] },
    };
    const cleaned = cleanGeoJsonPolygons({ type: 'FeatureCollection', features: [line, multi, { type: 'Feature', properties: {} }] });
    expect(cleaned.features).toEqual([line, { ...multi, geometry: { type: 'MultiPolygon', coordinates: [[[[0, 0], [2, 0], [2, 2], [0, 0]]]] } }]);
  });

  it('drops geometry collections nested deeper than the globe reads, without overflowing the stack', () => {
    const point = { type: 'Point', coordinates: [1, 2] };
    const nest = (levels: number) => {
      let geometry: unknown = point;
      for (let i = 0; i < levels; i += 1) geometry = { type: 'GeometryCollection', geometries: [geometry] };
      return { type: 'Feature', properties: {}, geometry };
    };
    expect(cleanGeoJsonPolygons({ type: 'FeatureCollection', features: [nest(100_000)] }).features).toEqual([]);
    expect(cleanGeoJsonPolygons({ type: 'FeatureCollection', features: [nest(32)] }).features).toEqual([nest(32)]);
  });
});
