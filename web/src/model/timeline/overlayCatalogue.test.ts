import { describe, expect, it } from 'vitest';
import { en } from '../../i18n/en';
import {
  OVERLAY_ANIMATION_PRESETS,
  OVERLAY_LABEL_TEXT_LIMIT,
  OVERLAY_STYLE_PRESETS,
  applyOverlayStylePreset,
  clipLabelText,
  createOverlayCompatibility,
  createOverlayLabelFont,
  defaultOverlayStyle,
  getClipLabelMode,
  getClipLabelStyle,
  isIconMarker,
  isOverlayStylePresetActive,
  lineShadowSpec,
  overlayLabelText,
  routeProgress,
  type OverlayAssetRecord,
  type StyledClip,
} from './overlayCatalogue';

const clip = (fields: Partial<StyledClip> = {}): StyledClip => ({
  id: 'c1',
  assetId: 'a1',
  trackId: 't1',
  name: 'Clip',
  start: 2,
  duration: 10,
  visible: true,
  ...fields,
});

const polygons = JSON.stringify({
  type: 'FeatureCollection',
  features: [{ type: 'Feature', properties: {}, geometry: { type: 'Polygon', coordinates: [[[0, 0], [1, 0], [1, 1], [0, 0]]] } }],
});
const points = JSON.stringify({ type: 'Point', coordinates: [1, 2] });

describe('style and animation presets', () => {
  it('holds 54 style presets and 16 animation presets with secondary colours only on cased and double lines', () => {
    expect(OVERLAY_STYLE_PRESETS).toHaveLength(54);
    expect(OVERLAY_ANIMATION_PRESETS).toHaveLength(16);
    const withSecondary = OVERLAY_STYLE_PRESETS.filter((p) => p.lineSecondaryColor !== undefined);
    expect(withSecondary.map((p) => p.id)).toEqual(['road', 'highway', 'secondary-road', 'railway', 'double-line', 'pipeline']);
    for (const p of withSecondary) expect(p.lineSecondaryColor).toBe(p.fill);
    expect(OVERLAY_STYLE_PRESETS.every((p) => p.label.trim() !== '')).toBe(true);
    expect(OVERLAY_STYLE_PRESETS.find((p) => p.id === 'Cam')?.marker).toBe('camera');
    expect(OVERLAY_STYLE_PRESETS.find((p) => p.id === 'fuzzy')?.effect).toBe('feather-gradient');
  });

  it('offers presets by the geometry of the clip’s asset', () => {
    const assets: OverlayAssetRecord[] = [
      { id: 'gpx', kind: 'gpx', name: 'walk.gpx' },
      { id: 'poly', kind: 'geojson', name: 'lakes.geojson', sourceText: polygons },
    ];
    const c = createOverlayCompatibility(assets);
    const gpxStyles = c.getCompatibleOverlayStylePresets(clip({ assetId: 'gpx' }));
    expect(gpxStyles).toHaveLength(41);
    expect(gpxStyles.filter((p) => p.kinds.includes('point'))).toHaveLength(24);
    expect(c.getCompatibleOverlayAnimationPresets(clip({ assetId: 'gpx' })).some((p) => p.id.startsWith('area-'))).toBe(false);

    expect(c.getCompatibleOverlayStylePresets(clip({ assetId: 'poly' }))).toHaveLength(13);
    expect(c.getCompatibleOverlayAnimationPresets(clip({ assetId: 'poly' })).map((p) => p.id)).toEqual([
      'none',
      'area-breathe',
      'area-ripple',
      'area-boundary-flow',
      'area-center-glow',
      'label-pop',
    ]);
    // A missing asset may be anything: every preset suits it.
    expect(c.getCompatibleOverlayStylePresets(clip({ assetId: 'gone' }))).toHaveLength(54);
    expect(c.isOverlayAnimationPresetCompatible(clip({ assetId: 'gone' }), 'no-such-preset')).toBe(false);
  });

  it('renders an incompatible animation as none without rewriting the stored one', () => {
    const assets: OverlayAssetRecord[] = [{ id: 'a1', kind: 'geojson', sourceText: points }];
    const c = createOverlayCompatibility(assets);
    const stored = clip({ animation: { preset: 'line-flow', speed: 2, intensity: 0.4 } });
    expect(c.getCompatibleOverlayAnimation(stored)).toEqual({ preset: 'none', speed: 2, intensity: 0.4 });
    expect(stored.animation?.preset).toBe('line-flow');
  });

  it('recomputes cached geometry kinds when the asset text changes, and assumes the asset kind when it does not parse', () => {
    const asset: OverlayAssetRecord = { id: 'a1', kind: 'gpx', sourceText: points };
    const c = createOverlayCompatibility([asset]);
    expect(c.getOverlayClipGeometryKinds(clip())).toEqual(['point']);
    asset.sourceText = polygons;
    expect(c.getOverlayClipGeometryKinds(clip())).toEqual(['area']);
    asset.sourceText = '{not json';
    expect(c.getOverlayClipGeometryKinds(clip())).toEqual(['point', 'line']);
  });
});

describe('applying a style preset', () => {
  const c = createOverlayCompatibility([{ id: 'a1', kind: 'geojson' }]);

  it('keeps the route marker and line shadow and fills the preset’s fallbacks', () => {
    const target = clip({
      style: { stroke: '#000000', lineShadow: true, lineShadowSize: 9, routeMarker: { mode: 'image', assetId: 'img' }, lineSecondaryColor: '#123456' },
    });
    expect(applyOverlayStylePreset(target, 'border-only', c)).toBe(true);
    expect(target.style).toEqual({
      stroke: '#f1e7c8',
      fill: '#f1e7c8',
      width: 3,
      opacity: 92,
      strokeOpacity: 92,
      fillOpacity: 0,
      effect: 'solid',
      marker: 'dot',
      linePattern: 'solid',
      lineShadow: true,
      lineShadowSize: 9,
      routeMarker: { mode: 'image', assetId: 'img' },
    });
    applyOverlayStylePreset(target, 'cyan', c);
    expect(target.style).toMatchObject({ fillOpacity: 24, strokeOpacity: 76, effect: 'solid', linePattern: 'solid', marker: 'dot', lineShadow: true });
    expect(isOverlayStylePresetActive(target.style, OVERLAY_STYLE_PRESETS.find((p) => p.id === 'cyan')!)).toBe(true);
    expect(isOverlayStylePresetActive(target.style, OVERLAY_STYLE_PRESETS.find((p) => p.id === 'mint')!)).toBe(false);
  });

  it('changes nothing for an unknown or incompatible preset', () => {
    const pointsOnly = createOverlayCompatibility([{ id: 'a1', kind: 'geojson', sourceText: points }]);
    const target = clip({ style: { stroke: '#010203' } });
    expect(applyOverlayStylePreset(target, 'road', pointsOnly)).toBe(false);
    expect(applyOverlayStylePreset(target, 'CAM', c)).toBe(false);
    expect(target.style).toEqual({ stroke: '#010203' });
  });
});

describe('defaults, labels and timing', () => {
  it('gives a new clip the style of its geometry or asset kind', () => {
    expect(defaultOverlayStyle('kml', 'point')).toMatchObject({ marker: 'flag', fill: '#f5bd62', fillOpacity: 30 });
    expect(defaultOverlayStyle('kml', 'line')).toMatchObject({ stroke: '#7ce9ee', width: 4, fillOpacity: 23, marker: 'dot' });
    expect(defaultOverlayStyle('drawn', null)).toMatchObject({ stroke: '#7ddf9b', opacity: 58, fillOpacity: 19 });
  });

  it('derives the label mode and text per feature', () => {
    const assets = [{ id: 'a1', name: ' rivers.v2.geojson' }];
    expect(getClipLabelMode(clip({ labelField: 'name' }))).toBe('field');
    expect(getClipLabelMode(clip({ labelMode: 'none', labelField: 'name' }))).toBe('none');
    expect(clipLabelText(clip({ labelMode: 'none', labelField: 'name' }), { name: 'x' }, assets)).toBe('');
    expect(clipLabelText(clip({ labelField: 'name' }), { name: '  Yellow River ' }, assets)).toBe('Yellow River');
    expect(clipLabelText(clip({ labelMode: 'asset' }), {}, assets)).toBe('rivers.v2');
    expect(clipLabelText(clip({ labelMode: 'asset', assetId: 'gone', name: 'Lakes.kml' }), {}, assets)).toBe('Lakes');
    expect(clipLabelText(clip({ labelMode: 'custom', labelText: '  Hi ' }), {}, assets)).toBe('Hi');
  });

  it('gives no label for a stored label text or clip name that is no text, instead of failing the clip', () => {
    // As a project file may hold them; the clip is drawn without its label.
    const stored = (fields: string) => clip(JSON.parse(fields));
    expect(clipLabelText(stored('{"labelMode":"custom","labelText":5}'), {}, [])).toBe('');
    expect(clipLabelText(stored('{"labelMode":"asset","assetId":"gone","name":{"text":"Lakes"}}'), {}, [])).toBe('');
  });

  it('cuts a label of any source to the limit, so one long text cannot hold every frame', () => {
    const long = 'Ω'.repeat(100_000);
    const assetsWithLongName: OverlayAssetRecord[] = [{ id: 'long', name: `${'n'.repeat(5000)}.geojson`, kind: 'geojson' }];
    const cases: [string, StyledClip, Record<string, unknown>][] = [
      ['a feature property', clip({ labelField: 'name' }), { name: long }],
      ['a custom text', clip({ labelMode: 'custom', labelText: long }), {}],
      ['an asset name', clip({ labelMode: 'asset', assetId: 'long' }), {}],
    ];
    for (const [source, labelled, properties] of cases) {
      expect(clipLabelText(labelled, properties, assetsWithLongName).length, source).toBe(OVERLAY_LABEL_TEXT_LIMIT);
    }
    // A character outside the basic plane is kept whole or left out, never split.
    const emoji = clipLabelText(clip({ labelMode: 'custom', labelText: '🌍'.repeat(300) }), {}, []);
    expect(Array.from(emoji)).toEqual(Array(OVERLAY_LABEL_TEXT_LIMIT).fill('🌍'));
    expect(overlayLabelText('Yellow River')).toBe('Yellow River');
    expect(overlayLabelText(12)).toBe('');
  });

  it('merges a stored label style over the default and resolves its font', () => {
    const style = getClipLabelStyle(clip({ labelStyle: { size: 20 } }));
    expect(style).toEqual({ color: '#ffffff', size: 20, font: 'Inter', showBackground: false, backgroundColor: '#051012', outlineColor: '#000000', outlineWidth: 3 });
    expect(createOverlayLabelFont(style)).toBe('650 20px Inter, Segoe UI, sans-serif');
    expect(createOverlayLabelFont({ font: 'no-such-font', size: 13 })).toBe('650 13px Inter, Segoe UI, sans-serif');
    expect(createOverlayLabelFont({ font: 'mono', size: 9 })).toBe('650 9px JetBrains Mono, Consolas, monospace');
  });

  it('runs route progress over the source duration from the animation offset', () => {
    expect(routeProgress(clip(), 7)).toBe(0.5);
    expect(routeProgress(clip({ animationOffset: 5, animationSourceDuration: 20 }), 2)).toBe(0.25);
    expect(routeProgress(clip(), 100)).toBe(1);
    expect(routeProgress(clip({ duration: 0, animationSourceDuration: 0 }), 2)).toBe(0);
  });

  it('guards drawn widths and limits shadow values', () => {
    expect(lineShadowSpec({ width: 0, opacity: 50 })).toEqual({ color: '#061012', width: 6, alpha: 0.19 });
    expect(lineShadowSpec({ width: 4, strokeOpacity: 100, lineShadowSize: 40, lineShadowOpacity: 500, lineShadowColor: '#ff0000' })).toEqual({
      color: '#ff0000',
      width: 22,
      alpha: 1,
    });
    expect(['dot', 'label-only', 'fire', 'smoke', 'fire-smoke', 'bogus'].some(isIconMarker)).toBe(false);
    expect(['pin', 'radar', 'camera'].every(isIconMarker)).toBe(true);
  });
});

describe('preset texts of the text table', () => {
  const english: Record<string, string> = en;
  it('match the records in English, with the catalogue’s own exceptions', () => {
    const exceptions: Record<string, string> = {
      'stylePreset.water.description': 'Reflective water region',
      'stylePreset.admin-area.label': 'Administrative',
      'stylePreset.fuzzy.label': 'Transition zone',
      'stylePreset.double-line.label': 'Double line',
      'stylePreset.dash-dot.label': 'Dash-dot',
      'animationPreset.line-pulse.description': 'Soft rhythmic emphasis that preserves the base style',
    };
    const lineAndArea = OVERLAY_STYLE_PRESETS.filter((p) => !p.kinds.includes('point'));
    expect(lineAndArea).toHaveLength(30);
    for (const p of lineAndArea) {
      const key = `stylePreset.${p.id}.label`;
      expect(english[key], key).toBe(exceptions[key] ?? p.label);
    }
    expect(english['stylePreset.water.description']).toBe(exceptions['stylePreset.water.description']);
    for (const p of OVERLAY_ANIMATION_PRESETS) {
      expect(english[`animationPreset.${p.id}.label`]).toBe(p.label);
      const key = `animationPreset.${p.id}.description`;
      expect(english[key], key).toBe(exceptions[key] ?? p.description);
    }
  });
});
