import type * as CesiumTypes from 'cesium';
import { beforeAll, describe, expect, it } from 'vitest';
import { installRealCesium } from '../testing/realCesium';
import type { StyledClip } from '../../model/timeline/overlayCatalogue';
import { createOverlayLabelFactory, lineLabelPlacements, lineLabelTokens } from './clipLabels';

let C: typeof CesiumTypes;
beforeAll(() => {
  C = installRealCesium();
});

const clip = (fields: Partial<StyledClip> = {}): StyledClip => ({ id: 'c', assetId: 'a', trackId: 't', name: 'Rivers', start: 0, duration: 5, visible: true, ...fields });
const now = () => C.JulianDate.now();

describe('line label placement', () => {
  it('repeats a short text along a long line, never on its ends', () => {
    const groups = lineLabelPlacements(1_000_000, ['Gobi', 'Road']);
    expect(groups).toHaveLength(6);
    for (const group of groups.slice(1, -1)) expect(group[1] - group[0]).toBeCloseTo(0.12, 9);
    expect(groups[0][0]).toBe(0.04);
    expect(groups[5][1]).toBe(0.96);
    expect(lineLabelPlacements(3000, ['Canal'])).toEqual([[0.5]]);
    expect(lineLabelPlacements(1_000_000, [])).toEqual([]);
  });

  it('splits Chinese text into characters and other text into words', () => {
    expect(lineLabelTokens(' 黄河 流域 ')).toEqual(['黄', '河', '流', '域']);
    expect(lineLabelTokens('  Yellow   River ')).toEqual(['Yellow', 'River']);
    const [group] = lineLabelPlacements(3000, lineLabelTokens('黄河流域'));
    expect(group).toHaveLength(4);
    expect(group[3] - group[2]).toBeCloseTo(group[1] - group[0], 9);
  });
});

describe('label entities', () => {
  const value = {
    type: 'FeatureCollection',
    features: [
      { type: 'Feature', properties: { name: 'Lanzhou' }, geometry: { type: 'Point', coordinates: [103.8, 36.06] } },
      { type: 'Feature', properties: {}, geometry: { type: 'Point', coordinates: [104, 36] } },
      { type: 'Feature', properties: { name: 'Yellow River' }, geometry: { type: 'LineString', coordinates: [[100, 35], [110, 38]] } },
      { type: 'Feature', properties: {}, geometry: { type: 'LineString', coordinates: [[100, 30], [101, 30]] } },
    ],
  };

  it('makes point labels, hidden empty labels for features without the field, and words along lines', () => {
    const roles: string[] = [];
    const factory = createOverlayLabelFactory({ assets: [], setEntityRole: (_e, role) => roles.push(role) });
    const entities = factory.createGeoJsonLabelEntities(value, clip({ labelField: 'name' }));
    const points = entities.filter((e) => e.name?.includes(' label ') && !e.name.includes('line label'));
    expect(points.map((e) => e.name)).toEqual(['Rivers label 1', 'Rivers label 2']);
    expect(points[0].label?.text?.getValue(now())).toBe('Lanzhou');
    expect(points[0].label?.verticalOrigin?.getValue(now())).toBe(C.VerticalOrigin.BOTTOM);
    expect(points[1].label?.show?.getValue(now())).toBe(false);
    const words = entities.filter((e) => e.name?.includes('line label'));
    expect(words.length % 2).toBe(0);
    expect(words[0].name).toBe('Rivers line label 3.1.1');
    expect(words.map((e) => e.label?.text?.getValue(now())).slice(0, 2)).toEqual(['Yellow', 'River']);
    expect(words.some((e) => e.name?.startsWith('Rivers line label 4.'))).toBe(false);
    expect(roles.filter((r) => r === 'label')).toHaveLength(2);
    expect(entities.every((e) => e.show === false)).toBe(true);
  });

  it('centres a label-only point label on its point', () => {
    const factory = createOverlayLabelFactory({ assets: [], setEntityRole: () => undefined });
    const [label] = factory.createGeoJsonLabelEntities(value, clip({ labelMode: 'custom', labelText: 'Here', style: { marker: 'label-only' } }));
    expect(label.label?.verticalOrigin?.getValue(now())).toBe(C.VerticalOrigin.CENTER);
    expect(label.label?.pixelOffset?.getValue(now())).toEqual(new C.Cartesian2(0, 0));
    expect(label.label?.backgroundColor?.getValue(now()).alpha).toBe(0);
  });
});
