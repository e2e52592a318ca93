import { describe, expect, it } from 'vitest';
import { detectLabelPackSource, isChineseLabelPack, labelPackLicense, parseLabelPack } from './labelPackFormats';

/** A GeoNames line: the columns read, the rest empty. */
function geonamesLine(fields: { id?: string; name?: string; ascii?: string; lat?: string; lon?: string; cls?: string; code?: string; pop?: string; elev?: string; dem?: string }, columns = 19): string {
  const row = Array.from({ length: columns }, () => '');
  row[0] = fields.id ?? '1';
  row[1] = fields.name ?? 'Town';
  row[2] = fields.ascii ?? '';
  row[4] = fields.lat ?? '10';
  row[5] = fields.lon ?? '20';
  row[6] = fields.cls ?? 'P';
  row[7] = fields.code ?? 'PPL';
  if (columns > 14) row[14] = fields.pop ?? '0';
  if (columns > 15) row[15] = fields.elev ?? '';
  if (columns > 16) row[16] = fields.dem ?? '';
  return row.join('\t');
}

describe('GeoNames lines', () => {
  it.each([
    ['a capital of 2 million', { cls: 'P', code: 'PPLC', pop: '2000000' }, { level: 'capital', priority: 98, minHeight: 70_000, maxHeight: 7_200_000 }],
    ['an ADM1 area', { cls: 'A', code: 'ADM1', pop: '' }, { level: 'region', priority: 48, minHeight: 12_000, maxHeight: 900_000 }],
    ['an ADM2 area', { cls: 'A', code: 'ADM2', pop: '150000' }, { level: 'city', minHeight: 35_000, maxHeight: 3_200_000 }],
    ['an ADM3 area', { cls: 'A', code: 'ADM3' }, { level: 'district' }],
    ['a town of 300,000', { pop: '300000' }, { level: 'city', priority: 48 + 8 * Math.log10(300000) }],
    ['a village', { pop: '900' }, { level: 'district' }],
    ['a population that is no number', { pop: 'many' }, { level: 'district', priority: 44, minHeight: 12_000 }],
    ['Everest', { cls: 'T', code: 'MT', elev: '8848' }, { level: 'natural', kind: 'landmark', priority: 64 + 8848 / 1200, maxHeight: 850_000, minHeight: 0 }],
    ['a spring by its digital elevation', { cls: 'H', code: 'SPNG', dem: '-12000' }, { kind: 'landmark', priority: 62, maxHeight: 650_000 }],
    ['a ruin', { cls: 'X', code: 'RUIN' }, { kind: 'landmark', priority: 54 }],
  ])('%s', (_name, fields, expected) => {
    const [feature] = parseLabelPack('cities.txt', geonamesLine(fields));
    expect(feature).toMatchObject(expected);
    if ('priority' in expected) expect(feature.priority).toBeCloseTo(expected.priority, 9);
  });

  it('drops short, empty, comment and other-class lines, and reads ids, names and carriage returns', () => {
    const text = [
      geonamesLine({ id: '7', name: 'Kept' }),
      '',
      '# comment',
      geonamesLine({ name: 'Short' }, 14),
      geonamesLine({ name: 'Road', cls: 'R', code: 'RD' }),
      geonamesLine({ id: '', name: '', ascii: 'Ascii Name' }),
      geonamesLine({ name: 'No place', lat: 'x' }),
      geonamesLine({ name: 'Line 3' }),
    ].join('\r\n');
    const features = parseLabelPack('pack.txt', text);
    expect(features.map((feature) => [feature.id, feature.name, feature.lat, feature.lon])).toEqual([
      ['pack.txt-7', 'Kept', 10, 20],
      ['pack.txt-5', 'Ascii Name', 10, 20],
    ]);
  });

  it('gives nothing for comma-separated text', () => {
    expect(parseLabelPack('cities.csv', 'id,name,lat,lon\n1,Paris,48.8,2.3\n')).toEqual([]);
  });

  it('keeps the first 120,000 qualifying lines', () => {
    const lines = Array.from({ length: 200_000 }, (_, i) => `${i}\tP${i}\t\t\t1\t2\tP\t\t\t\t\t\t\t\t5`);
    const features = parseLabelPack('big.txt', lines.join('\n'));
    expect(features).toHaveLength(120_000);
    expect(features[119_999].id).toBe('big.txt-119999');
  }, 60_000);
});

describe('the Chinese flag', () => {
  const cjk = '北京上海广州深圳成都重庆武汉西安南京杭州';
  it.each([
    ['cities-cn.txt', '', true],
    ['zh.json', '', true],
    ['China_places.tsv', '', true],
    ['zh-hans labels.txt', '', true],
    ['cnn.txt', '', false],
    ['chinatown.txt', '', false],
    ['plain.txt', cjk.slice(0, 11), false],
    ['plain.txt', cjk.slice(0, 12), true],
    ['plain.txt', 'x'.repeat(12_000) + cjk, false],
  ])('%s with %j text: %s', (fileName, text, flag) => {
    expect(isChineseLabelPack(fileName, text)).toBe(flag);
  });

  it('drops Latin names in a Chinese pack', () => {
    const text = [geonamesLine({ name: 'Paris' }), geonamesLine({ id: '2', name: '巴黎' })].join('\n');
    expect(parseLabelPack('cities-cn.txt', text).map((feature) => feature.name)).toEqual(['巴黎']);
    expect(parseLabelPack('cities.txt', text)).toHaveLength(2);
  });
});

describe('JSON records and GeoJSON', () => {
  it('reads records by their alternative keys and text digits', () => {
    const text = JSON.stringify([
      { label: 'Labelled', lng: '12.5', latitude: '41.9', population: 3_000_000 },
      { name: 'Plain', x: 1, y: 2 },
      { asciiname: 'No coordinates' },
      'not a record',
      { name: 'Infinite', lon: 'Infinity', lat: 1 },
    ]);
    const features = parseLabelPack('places.json', text);
    expect(features.map((feature) => [feature.id, feature.name, feature.lon, feature.lat, feature.level])).toEqual([
      ['places.json-0', 'Labelled', 12.5, 41.9, 'city'],
      ['places.json-1', 'Plain', 1, 2, 'district'],
    ]);
    expect(features[0].minHeight).toBe(70_000);
  });

  it('reads GeoJSON features with codes, centres and geometry means', () => {
    const square = { type: 'Polygon', coordinates: [[[0, 0], [4, 0], [4, 4], [0, 4]]] };
    const text = JSON.stringify({
      type: 'FeatureCollection',
      features: [
        { type: 'Feature', properties: { name: 'No code' }, geometry: square },
        { type: 'Feature', properties: { fullname: 'Province', adcode: 440000, center: ['113', 23] }, geometry: square },
        { type: 'Feature', properties: { NAME: 'City', ad_code: '440100', lon: 113.3, lat: 23.1 }, geometry: square },
        { type: 'Feature', properties: { Name: 'Spot', code: '4401xx' }, geometry: { type: 'Point', coordinates: [5, 6] } },
        { type: 'Feature', properties: { name: 'Area', code: '440103' }, geometry: { type: 'GeometryCollection', geometries: [square] } },
        { type: 'Feature', properties: { name: 'Nowhere' }, geometry: null },
      ],
    });
    const features = parseLabelPack('areas.geojson', text);
    expect(features.map((feature) => [feature.id, feature.level, feature.lon, feature.lat])).toEqual([
      ['label-pack-areas.geojson-0', 'region', 2, 2],
      ['label-pack-areas.geojson-1', 'region', 113, 23],
      ['label-pack-areas.geojson-2', 'city', 113.3, 23.1],
      ['label-pack-areas.geojson-3', 'city', 5, 6],
      ['label-pack-areas.geojson-4', 'district', 2, 2],
    ]);
    expect(features.map((feature) => feature.priority)).toEqual([82, 86 - 0.02, 72 - 0.04, 72 - 0.06, 54 - 0.08]);
  });

  it('reads the other places of a pack in which one name or code is a list nested thousands deep', () => {
    const deep = `${'['.repeat(200_000)}${']'.repeat(200_000)}`;
    const records = `[{"name":${deep},"lon":1,"lat":2},{"name":"Good","lon":3,"lat":4}]`;
    expect(parseLabelPack('places.json', records).map((feature) => feature.name)).toEqual(['Good']);
    const features = `{"type":"FeatureCollection","features":[{"type":"Feature","properties":{"name":"Deep","adcode":${deep},"lon":1,"lat":2},"geometry":null}]}`;
    expect(parseLabelPack('areas.geojson', features).map((feature) => [feature.name, feature.level])).toEqual([['Deep', 'region']]);
  });

  it('fails with the JSON reader error on broken JSON', () => {
    expect(() => parseLabelPack('broken.json', '[{"name": ')).toThrow(SyntaxError);
  });
});

describe('source and licence', () => {
  it.each([
    ['wikidata-china.json', '', 'Wikidata', 'CC0'],
    ['cities15000.txt', '1\tX\tX\t\t1\t2\tP\tPPL', 'GeoNames', 'CC BY 4.0'],
    ['my-geonames.txt', '', 'GeoNames', 'CC BY 4.0'],
    ['ne_10m_populated_places.geojson', '', 'Natural Earth', 'Public domain'],
    ['places.geojson', '{"wof:name": "x"}', "Who's On First", 'CC0 / mixed'],
    ['places.geojson', '{"type": "FeatureCollection"}', 'GeoJSON', ''],
    ['mine.txt', 'hello', 'Custom', ''],
  ])('%s with %j is %s (%s)', (fileName, text, source, licence) => {
    expect(detectLabelPackSource(fileName, text)).toBe(source);
    expect(labelPackLicense(fileName, text)).toBe(licence);
  });
});
