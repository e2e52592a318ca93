// The writers of every inspector panel: clamps, conversions and the rules
// between fields, each checked on small records.
import { describe, expect, it } from 'vitest';
import type { AudioClip } from '../../kit/audio/audioRuntime';
import { defaultChartStyle, defaultScreenTextStyle, defaultTableStyle, screenChartStylePresets, screenTextPresets, type ScreenClip } from '../../model/screen/screenElements';
import type { CameraKeyframe } from '../../model/keyframes';
import { createOverlayCompatibility, OVERLAY_STYLE_PRESETS } from '../../model/timeline/overlayCatalogue';
import { constrainClipStartToTrackGaps, getNextClipBoundary, type TimelineContext } from '../../model/timeline/timelineGeometry';
import type { EffectClip, OverlayClip, TimelineClip, TimelineTrack } from '../../model/timeline/timelineModel';
import { CAMERA_WRITERS } from './cameraWriters';
import { AUDIO_WRITERS, EFFECT_WRITERS } from './effectAudioWriters';
import { OVERLAY_WRITERS } from './overlayWriters';
import { formatSteppedValue, steppedFieldText, type PropertyValue, type TimingContext } from './propertyValues';
import { SCREEN_WRITERS, SUBTITLE_REFUSAL } from './screenWriters';

function write<T>(table: ReadonlyMap<string, (item: T, value: PropertyValue, ctx: never) => unknown>, id: string, item: T, value: PropertyValue, ctx: object) {
  const writer = table.get(id);
  if (!writer) throw new Error(`no writer for ${id}`);
  return (writer as (item: T, value: PropertyValue, ctx: object) => unknown)(item, value, ctx);
}

/** A timing context over one track of the given clips and a fixed timeline duration. */
function timingFor(clips: TimelineClip[], duration = 60): TimingContext {
  const track: TimelineTrack = { id: 'track', name: 'Track', visible: true, locked: false, clips };
  const context: TimelineContext = {
    overlayTracks: [track],
    screenTracks: [],
    effectTracks: [],
    audioTracks: [],
    currentTime: 0,
    clipSnapSeconds: 0.25,
    minClipDuration: 0.5,
  };
  return {
    minClipDuration: 0.5,
    getTimelineDuration: () => duration,
    constrainClipStartToTrackGaps: (clip, start, clipDuration, projectDuration) => constrainClipStartToTrackGaps(clip, start, clipDuration, projectDuration, context),
    getNextClipBoundary: (clip, from, limit) => getNextClipBoundary(clip, from, limit, context),
  };
}

describe('stepper', () => {
  it.each([
    [0.98, '0.05', '', '1', 1, '1.00'],
    [99.6, '1', '0', '100', 1, '100'],
    [99.6, '1', '', '', 1, '101'],
    [30, '1', '1', '20', -1, '20'],
    [5, '', '', '', 1, '6'],
    [0, '0.1', '0', '', -1, '0.0'],
    [1.2, '0.01', '', '', 1, '1.21'],
  ])('%s stepped by %s within [%s, %s] in direction %s gives %s', (value, step, min, max, direction, expected) => {
    expect(steppedFieldText({ value: String(value), step, min, max }, direction)).toBe(expected);
  });

  it.each([
    [1.005, 0.00001, '1.0050'],
    [12.4, 100, '12'],
    [0.3, 0.1, '0.3'],
  ])('formats %s with step %s as %s', (value, step, expected) => {
    expect(formatSteppedValue(value, step)).toBe(expected);
  });
});

function keyframe(): CameraKeyframe {
  return { id: 'key-1', time: 2, name: 'Start', lon: 10, lat: 20, height: 5000, heading: 0, pitch: -30, roll: 0, easing: 'easeInOutCubic', hold: 0, transition: 'smooth' };
}

describe('camera keyframe writers', () => {
  const ctx = { getTimelineDuration: () => 10 };
  it.each<[string, PropertyValue, keyof CameraKeyframe, unknown]>([
    ['camera.time', '12', 'time', 10],
    ['camera.time', '-3', 'time', 0],
    ['camera.hold', '5000', 'hold', 3600],
    ['camera.hold', '-1', 'hold', 0],
    ['camera.roll', '190', 'roll', -170],
    ['camera.roll', '180', 'roll', 180],
    ['camera.roll', '-180', 'roll', 180],
    ['camera.roll', '0.0004', 'roll', 0],
    ['camera.heading', '370', 'heading', 370],
    ['camera.lon', '', 'lon', 0],
    ['camera.height', '12345.6', 'height', 12345.6],
    ['camera.pitch', '-45', 'pitch', -45],
    ['camera.transition', 'cut', 'transition', 'cut'],
    ['camera.transition', 'teleport', 'transition', 'smooth'],
    ['camera.easing', 'linear', 'easing', 'linear'],
    ['camera.name', ' Over the bay ', 'name', ' Over the bay '],
  ])('%s = %j stores %s %j', (id, value, field, expected) => {
    const key = keyframe();
    write(CAMERA_WRITERS, id, key, value, ctx);
    expect(key[field]).toEqual(expected);
  });

  it('has no writer for an id outside its table, whatever the text', () => {
    for (const id of ['camera.__proto__', 'camera.constructor.prototype', 'camera.id', '__proto__', 'toString']) expect(CAMERA_WRITERS.get(id)).toBeUndefined();
  });
});

const lineAsset = {
  id: 'route',
  name: 'route.geojson',
  kind: 'geojson',
  sourceText: JSON.stringify({ type: 'LineString', coordinates: [[0, 0], [1, 1]] }),
};
const areaAsset = {
  id: 'area',
  name: 'region.v2.geojson',
  kind: 'geojson',
  sourceText: JSON.stringify({ type: 'Polygon', coordinates: [[[0, 0], [1, 0], [1, 1], [0, 0]]] }),
};

function overlayClip(patch: Partial<OverlayClip> = {}): OverlayClip {
  return { id: 'clip-1', trackId: 'track', assetId: 'route', name: 'Route', start: 0, duration: 10, visible: true, style: { stroke: '#ffffff', fill: '#000000', width: 3, opacity: 80 }, ...patch };
}

describe('overlay clip writers', () => {
  const assets = [lineAsset, areaAsset];
  const ctxFor = (clip: OverlayClip) => ({ ...timingFor([clip]), assets, compatibility: createOverlayCompatibility(assets) });

  it.each<[string, PropertyValue, (clip: OverlayClip) => unknown, unknown]>([
    ['clip.style.strokeOpacity', '140', (c) => [c.style?.strokeOpacity, c.style?.opacity], [100, 100]],
    ['clip.style.strokeOpacity', '-5', (c) => [c.style?.strokeOpacity, c.style?.opacity], [0, 0]],
    ['clip.style.width', '20', (c) => c.style?.width, 20],
    ['clip.style.fillOpacity', '101', (c) => c.style?.fillOpacity, 100],
    ['clip.style.lineShadowSize', '0', (c) => c.style?.lineShadowSize, 1],
    ['clip.style.lineShadowOpacity', '250', (c) => c.style?.lineShadowOpacity, 100],
    ['clip.style.stroke', '#ff0000', (c) => c.style?.stroke, '#ff0000'],
    ['clip.style.stroke', 'url(javascript:x)', (c) => c.style?.stroke, '#ffffff'],
    ['clip.style.marker', 'pin', (c) => c.style?.marker, 'pin'],
    ['clip.style.marker', 'nonsense', (c) => c.style?.marker, undefined],
    ['clip.labelStyle.size', '40', (c) => c.labelStyle?.size, 36],
    ['clip.labelStyle.outlineWidth', '-2', (c) => c.labelStyle?.outlineWidth, 0],
    ['clip.animation.speed', '10', (c) => c.animation?.speed, 10],
    ['clip.animation.intensity', '0.4', (c) => c.animation?.intensity, 0.4],
    ['clip.animation.preset', 'route-trace', (c) => c.animation?.preset, 'route-trace'],
    ['clip.animation.preset', 'area-breathe', (c) => c.animation?.preset, 'none'],
    ['clip.style.routeMarker.scale', '10', (c) => c.style?.routeMarker, { mode: 'default', assetId: undefined, scale: 8, headingOffset: 0 }],
    ['clip.style.routeMarker.headingOffset', '-200', (c) => c.style?.routeMarker?.headingOffset, -180],
    ['clip.duration', '100', (c) => c.duration, 60],
    ['clip.duration', '0.1', (c) => c.duration, 0.5],
  ])('%s = %j', (id, value, read, expected) => {
    const clip = overlayClip();
    write(OVERLAY_WRITERS, id, clip, value, ctxFor(clip));
    expect(read(clip)).toEqual(expected);
  });

  it('labels: custom text, clearing it, and the visible duration', () => {
    const clip = overlayClip({ duration: 2 });
    const ctx = ctxFor(clip);
    write(OVERLAY_WRITERS, 'clip.labelMode', clip, 'custom', ctx);
    expect([clip.labelMode, clip.labelText, clip.labelField]).toEqual(['custom', 'Route', '']);
    write(OVERLAY_WRITERS, 'clip.labelText', clip, '   ', ctx);
    expect(clip.labelMode).toBe('none');
    write(OVERLAY_WRITERS, 'clip.labelAlwaysVisible', clip, false, ctx);
    expect(clip.labelVisibleDuration).toBe(2);
    write(OVERLAY_WRITERS, 'clip.labelVisibleDuration', clip, '0', ctx);
    expect(clip.labelVisibleDuration).toBe(0.1);
    write(OVERLAY_WRITERS, 'clip.labelVisibleDuration', clip, '', ctx);
    expect('labelVisibleDuration' in clip).toBe(false);
    const long = overlayClip({ duration: 10 });
    write(OVERLAY_WRITERS, 'clip.labelAlwaysVisible', long, false, ctxFor(long));
    expect(long.labelVisibleDuration).toBe(3);
  });

  it('a style preset keeps the route marker and shadow; a preset the clip is not offered changes nothing', () => {
    const clip = overlayClip({ style: { stroke: '#ffffff', lineShadow: true, lineShadowSize: 9, routeMarker: { mode: 'model', assetId: 'm', scale: 2, headingOffset: 0 } } });
    const ctx = ctxFor(clip);
    const linePreset = OVERLAY_STYLE_PRESETS.find((preset) => preset.kinds.includes('line') && !preset.kinds.includes('area'));
    const areaOnly = OVERLAY_STYLE_PRESETS.find((preset) => preset.kinds.length === 1 && preset.kinds[0] === 'area');
    if (!linePreset || !areaOnly) throw new Error('catalogue lacks a line or an area preset');
    write(OVERLAY_WRITERS, 'clip.style.preset', clip, linePreset.id, ctx);
    expect(clip.style).toMatchObject({ stroke: linePreset.stroke, lineShadow: true, lineShadowSize: 9, routeMarker: { mode: 'model', scale: 2 } });
    const before = { ...clip.style };
    write(OVERLAY_WRITERS, 'clip.style.preset', clip, areaOnly.id, ctx);
    expect(clip.style).toEqual(before);
  });

  it('route marker modes empty the asset and keep the scale', () => {
    const clip = overlayClip({ style: { routeMarker: { mode: 'image', assetId: 'img', scale: 3, headingOffset: 10 } } });
    write(OVERLAY_WRITERS, 'clip.style.routeMarker.mode', clip, 'model', ctxFor(clip));
    expect(clip.style?.routeMarker).toEqual({ mode: 'model', assetId: '', scale: 3, headingOffset: 10 });
  });

  it('label style edits give the clip a full label style of its own', () => {
    const clip = overlayClip();
    write(OVERLAY_WRITERS, 'clip.labelStyle.color', clip, '#123456', ctxFor(clip));
    expect(Object.keys(clip.labelStyle ?? {}).sort()).toEqual(['backgroundColor', 'color', 'font', 'outlineColor', 'outlineWidth', 'showBackground', 'size']);
    expect(clip.labelStyle?.color).toBe('#123456');
  });
});

function screenClip(patch: Partial<ScreenClip> = {}): ScreenClip {
  return {
    id: 'screen-clip-1',
    trackId: 'track',
    name: 'Title',
    start: 0,
    duration: 5,
    visible: true,
    type: 'text',
    transform: { x: 0.5, y: 0.5, width: 0.4, height: 0.2, rotation: 0, opacity: 1 },
    textStyle: { ...defaultScreenTextStyle(), text: 'Title' },
    ...patch,
  };
}

describe('screen clip writers', () => {
  it.each<[string, PropertyValue, (clip: ScreenClip) => unknown, unknown]>([
    ['screen.x', '150', (c) => c.transform.x, 1],
    ['screen.y', '-10', (c) => c.transform.y, 0],
    ['screen.width', '2', (c) => c.transform.width, 0.04],
    ['screen.height', '1', (c) => c.transform.height, 0.03],
    ['screen.opacity', '35', (c) => c.transform.opacity, 0.35],
    ['screen.rotation', '400', (c) => c.transform.rotation, 400],
    ['screen.fontSize', '200', (c) => [c.textStyle?.fontSize, c.textStyle?.presetId], [160, 'custom']],
    ['screen.fontWeight', '50', (c) => c.textStyle?.fontWeight, 100],
    ['screen.outlineWidth', '13', (c) => c.textStyle?.outlineWidth, 12],
    ['screen.backgroundOpacity', '-1', (c) => c.textStyle?.backgroundOpacity, 0],
    ['screen.align', 'justify', (c) => c.textStyle?.align, 'center'],
    ['screen.name', 'Headline', (c) => [c.name, c.textStyle?.text], ['Headline', 'Headline']],
    ['screen.text', '  Hello  ', (c) => c.textStyle?.text, 'Hello'],
    ['screen.animation.enterDuration', '5', (c) => c.textAnimation?.enterDuration, 3],
    ['screen.animation.exitDuration', '0', (c) => c.textAnimation?.exitDuration, 0.1],
    ['screen.animation.enter', 'typewriter', (c) => c.textAnimation?.enter, 'typewriter'],
    ['screen.animation.loop', 'spin', (c) => c.textAnimation?.loop, 'none'],
  ])('%s = %j', (id, value, read, expected) => {
    const clip = screenClip();
    expect(write(SCREEN_WRITERS, id, clip, value, timingFor([clip]))).toBeUndefined();
    expect(read(clip)).toEqual(expected);
  });

  it.each([
    ['二十五个汉字组成的一句很长很长很长很长的字幕文字内容', false],
    ['第一行\n第二行', false],
    ['二十个汉字组成的一句字幕文字刚好二十个字', true],
    ['abcdefghijklmnopqrstuvwxyzabcdefghij', true],
  ])('a subtitle text %j is accepted: %s', (text, accepted) => {
    const clip = screenClip({ role: 'subtitle', textStyle: { ...defaultScreenTextStyle(), text: 'old' }, narrationText: 'old' });
    const outcome = write(SCREEN_WRITERS, 'screen.text', clip, text, timingFor([clip]));
    if (accepted) {
      expect(outcome).toBeUndefined();
      expect([clip.textStyle?.text, clip.narrationText]).toEqual([text, text]);
    } else {
      expect(outcome).toEqual({ refused: SUBTITLE_REFUSAL });
      expect([clip.textStyle?.text, clip.narrationText]).toEqual(['old', 'old']);
    }
  });

  it('a text preset keeps the text; an unknown preset changes nothing', () => {
    const clip = screenClip();
    const preset = screenTextPresets[3];
    write(SCREEN_WRITERS, 'screen.textPreset', clip, preset.id, timingFor([clip]));
    expect(clip.textStyle).toMatchObject({ presetId: preset.id, text: 'Title' });
    const before = clip.textStyle;
    write(SCREEN_WRITERS, 'screen.textPreset', clip, 'nope', timingFor([clip]));
    expect(clip.textStyle).toBe(before);
  });

  it('tables: text parsing, resizing within the stepper limits, and the default table', () => {
    const clip = screenClip({ type: 'table', textStyle: undefined, tableStyle: defaultTableStyle() });
    const ctx = timingFor([clip]);
    write(SCREEN_WRITERS, 'screen.tableData', clip, 'a, b\n\n c , d ', ctx);
    expect(clip.tableData).toEqual([['a', 'b'], ['c', 'd']]);
    write(SCREEN_WRITERS, 'screen.tableData', clip, Array.from({ length: 30 }, (_, i) => `r${i}`).join('\n'), ctx);
    expect(clip.tableData).toHaveLength(30);
    write(SCREEN_WRITERS, 'screen.tableRows', clip, '25', ctx);
    expect(clip.tableData).toHaveLength(20);
    write(SCREEN_WRITERS, 'screen.tableColumns', clip, '3', ctx);
    expect(clip.tableData?.[0]).toEqual(['r0', '', '']);
    write(SCREEN_WRITERS, 'screen.tableColumns', clip, '40', ctx);
    expect(clip.tableData?.[0]).toHaveLength(12);
    const fresh = screenClip({ type: 'table', textStyle: undefined });
    write(SCREEN_WRITERS, 'screen.tableColumns', fresh, '2', timingFor([fresh]));
    expect(fresh.tableData?.length).toBeGreaterThan(0);
    expect(fresh.tableData?.every((row) => row.length === 2)).toBe(true);
    write(SCREEN_WRITERS, 'screen.tableBorderWidth', fresh, '3', timingFor([fresh]));
    expect(fresh.tableStyle).toBeUndefined();
  });

  it('charts: a preset keeps title and type; later edits leave the preset; the animation time is at least 0.15', () => {
    const clip = screenClip({ type: 'chart', duration: 0.1, textStyle: undefined, chartStyle: { ...defaultChartStyle(), title: 'Sales', chartType: 'pie' } });
    const ctx = timingFor([clip]);
    const preset = screenChartStylePresets[1];
    write(SCREEN_WRITERS, 'screen.chartPreset', clip, preset.id, ctx);
    expect(clip.chartStyle).toMatchObject({ presetId: preset.id, title: 'Sales', chartType: 'pie' });
    write(SCREEN_WRITERS, 'screen.chartFontSize', clip, '100', ctx);
    expect(clip.chartStyle).toMatchObject({ presetId: 'custom', fontSize: 72 });
    write(SCREEN_WRITERS, 'screen.chartAnimationDuration', clip, '3', ctx);
    expect(clip.chartStyle?.animationDuration).toBe(0.15);
    write(SCREEN_WRITERS, 'screen.chartData', clip, 'a,1\nb,x\n,3', ctx);
    expect(clip.chartData).toEqual([{ label: 'a', value: 1 }, { label: 'b', value: 0 }]);
  });
});

describe('effect clip writers', () => {
  const effect = (): EffectClip => ({ id: 'effect-clip-1', trackId: 'track', name: 'My storm', start: 0, duration: 5, visible: true, effect: 'rain', intensity: 0.5 });
  it.each<[string, PropertyValue, (clip: EffectClip) => unknown, unknown]>([
    ['effect.intensity', '1.3', (c) => c.intensity, 1],
    ['effect.intensity', '0', (c) => c.intensity, 0],
    ['effect.kind', 'snow', (c) => [c.effect, c.name], ['snow', 'Snow']],
    ['effect.kind', 'hail', (c) => [c.effect, c.name], ['rain', 'My storm']],
  ])('%s = %j', (id, value, read, expected) => {
    const clip = effect();
    write(EFFECT_WRITERS, id, clip, value, { ...timingFor([clip]), t: (key: string) => key[0].toUpperCase() + key.slice(1) });
    expect(read(clip)).toEqual(expected);
  });
});

describe('audio clip writers', () => {
  const audio = (patch: Partial<AudioClip> = {}): AudioClip => ({
    id: 'audio-clip-1',
    trackId: 'track',
    assetId: 'song',
    name: 'Song',
    start: 0,
    duration: 8,
    visible: true,
    offset: 0,
    volume: 1,
    fadeIn: 0,
    fadeOut: 0,
    ...patch,
  });
  const ctxFor = (clip: AudioClip, others: TimelineClip[] = [], length = 20) => ({ ...timingFor([clip, ...others]), sourceLength: () => length });

  it.each<[Partial<AudioClip>, string, PropertyValue, Partial<AudioClip>]>([
    [{}, 'audio.offset', '15', { offset: 15, duration: 5 }],
    [{}, 'audio.offset', '25', { offset: 19.5, duration: 0.5 }],
    [{}, 'audio.offset', '-1', { offset: 0, duration: 8 }],
    [{ offset: 12 }, 'audio.duration', '30', { duration: 8 }],
    [{}, 'audio.volume', '2', { volume: 1.5 }],
    [{ duration: 4 }, 'audio.fadeIn', '10', { fadeIn: 4 }],
    [{ duration: 4 }, 'audio.fadeOut', '-2', { fadeOut: 0 }],
  ])('%j: %s = %j gives %j', (patch, id, value, expected) => {
    const clip = audio(patch);
    write(AUDIO_WRITERS, id, clip, value, ctxFor(clip));
    expect(clip).toMatchObject(expected);
  });

  it('a neighbour 0.3 s after the start still leaves the minimum duration', () => {
    const clip = audio();
    const next: TimelineClip = { id: 'next', trackId: 'track', name: 'Next', start: 0.3, duration: 2, visible: true };
    write(AUDIO_WRITERS, 'audio.duration', clip, '6', ctxFor(clip, [next]));
    expect(clip.duration).toBe(0.5);
  });

  it('without a known source length only the track and the timeline end limit the duration', () => {
    const clip = audio();
    write(AUDIO_WRITERS, 'audio.duration', clip, '45', ctxFor(clip, [], Infinity));
    expect(clip.duration).toBe(45);
    write(AUDIO_WRITERS, 'audio.duration', clip, '75', ctxFor(clip, [], Infinity));
    expect(clip.duration).toBe(60);
  });
});
