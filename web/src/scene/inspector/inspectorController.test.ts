// The inspector in jsdom: its tabs per selection kind, the body's rebuild
// rule, the stepper, which events commit, and what follows each edit.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { translate } from '../../i18n';
import type { AudioClip } from '../../kit/audio/audioRuntime';
import type { ProjectAsset } from '../../model/projectAsset';
import { defaultChartStyle, defaultScreenTextStyle, defaultTableStyle, type ScreenClip } from '../../model/screen/screenElements';
import type { CameraKeyframe } from '../../model/keyframes';
import { createOverlayCompatibility } from '../../model/timeline/overlayCatalogue';
import type { EffectClip, OverlayClip } from '../../model/timeline/timelineModel';
import { followPathCamera } from '../camera/followPathCamera';
import { inspectorController, NO_ROUTE_STATUS, type InspectorSelection } from './inspectorController';
import { SUBTITLE_REFUSAL } from './screenWriters';

const routeAsset: ProjectAsset = {
  id: 'route',
  name: 'route.geojson',
  kind: 'geojson',
  sizeLabel: '1 KB',
  importedAt: '',
  sourceText: JSON.stringify({ type: 'LineString', coordinates: [[0, 0], [1, 1]] }),
};
const pointAsset: ProjectAsset = { ...routeAsset, id: 'point', name: 'city.geojson', sourceText: JSON.stringify({ type: 'Point', coordinates: [0, 0] }) };

const keyframe: CameraKeyframe = { id: 'key-1', time: 2, name: 'Start', lon: 10, lat: 20, height: 5000, heading: 0, pitch: -30, roll: 0, easing: 'linear', hold: 0, transition: 'smooth' };
const overlay = (id: string, assetId = 'route'): OverlayClip => ({ id, trackId: 'track', assetId, name: `Overlay ${id}`, start: 0, duration: 10, visible: true, style: { stroke: '#ffffff', fill: '#000000', width: 3, opacity: 80 } });
const screen = (type: ScreenClip['type'], patch: Partial<ScreenClip> = {}): ScreenClip => ({
  id: `screen-${type}`,
  trackId: 'screen-track',
  name: `A ${type}`,
  start: 0,
  duration: 5,
  visible: true,
  type,
  transform: { x: 0.5, y: 0.5, width: 0.4, height: 0.2, rotation: 0, opacity: 1 },
  ...(type === 'text' ? { textStyle: { ...defaultScreenTextStyle(), text: 'Hello' } } : {}),
  ...(type === 'table' ? { tableStyle: defaultTableStyle() } : {}),
  ...(type === 'chart' ? { chartStyle: defaultChartStyle() } : {}),
  ...patch,
});
const effect: EffectClip = { id: 'effect-1', trackId: 'effects', name: 'Rain', start: 0, duration: 5, visible: true, effect: 'rain', intensity: 0.5 };
const audio: AudioClip = { id: 'audio-1', trackId: 'audio', assetId: 'song', name: 'Song', start: 0, duration: 8, visible: true, offset: 0, volume: 1, fadeIn: 0, fadeOut: 0 };

function setup() {
  const host = document.createElement('div');
  host.className = 'inspector-host';
  document.body.append(host);
  const calls: string[] = [];
  const marks: string[] = [];
  const statuses: string[] = [];
  const assets = [routeAsset, pointAsset];
  const compatibility = createOverlayCompatibility(assets);
  const clips = [overlay('clip-1'), overlay('clip-2'), overlay('clip-3', 'point')];
  let selection: InspectorSelection | null = null;
  const keyframes = [keyframe];
  const followPath = followPathCamera({
    assets,
    keyframes,
    getSelectedOverlayClip: () => (selection?.kind === 'clip' ? selection.item : null),
    setCurrentTimelineTime: (seconds) => void calls.push(`playhead ${seconds}`),
    setSelectedItem: (item) => void calls.push(`select ${item?.id}`),
    setCameraAtTime: (seconds) => void calls.push(`camera at ${seconds}`),
    setStatus: (text) => void statuses.push(text),
    markProjectChanged: (label) => void marks.push(label),
  });
  const controller = inspectorController({
    assets,
    keyframes,
    overlayClips: () => clips,
    minClipDuration: 0.5,
    getSelection: () => selection,
    t: (key) => translate(key, 'en'),
    applyCameraKeyframe: (key, seconds) => void calls.push(`camera ${key.id} ${seconds}`),
    constrainClipStartToTrackGaps: (_clip, start) => Math.max(0, start),
    getNextClipBoundary: (_clip, _from, limit) => limit,
    getTimelineDuration: () => 30,
    getCurrentTimelineTime: () => 1,
    renderTimeline: () => void calls.push('timeline'),
    updateSceneEffects: () => void calls.push('effects'),
    syncScreenTracks: () => void calls.push('screens'),
    syncPreviewAudioAtTime: () => void calls.push('audio'),
    overlays: {
      ...compatibility,
      createOverlayEntitiesForClip: async (clip) => void calls.push(`create ${clip.id}`),
      removeOverlayEntities: (id) => void calls.push(`remove ${id}`),
      syncOverlayClipStyle: (clip) => void calls.push(`sync ${clip.id}`),
      updateOverlayVisibility: () => void calls.push('visibility'),
    },
    generateFollowPathCamera: (clip) => followPath.generateFollowPathCamera(clip),
    requestSceneRender: () => void calls.push('render'),
    refreshExportSummary: () => void calls.push('summary'),
    markProjectChanged: (label) => void marks.push(label),
    setStatus: (text) => void statuses.push(text),
    getInspectorHost: () => host,
  });
  // The studio's global input routes the host's events like this.
  host.addEventListener('click', (event) => {
    controller.handlePropertyStepperClick(event);
    controller.updateSelectedProperty(event);
  });
  host.addEventListener('input', (event) => controller.updateSelectedProperty(event));
  host.addEventListener('change', (event) => controller.updateSelectedProperty(event));
  const select = (next: InspectorSelection | null) => {
    selection = next;
    controller.renderInspector();
  };
  const tabs = () => [...host.querySelectorAll('.property-tab')].map((tab) => tab.textContent);
  const field = <E extends Element = HTMLInputElement>(prop: string) => {
    const element = host.querySelector<E & Element>(`[data-prop="${prop}"]`);
    if (!element) throw new Error(`no control ${prop}`);
    return element;
  };
  const type = (prop: string, text: string, kind: 'input' | 'change' = 'input') => {
    const input = field<HTMLInputElement>(prop);
    input.value = text;
    input.dispatchEvent(new Event(kind, { bubbles: true }));
  };
  return { host, controller, calls, marks, statuses, clips, keyframes, select, tabs, field, type };
}

let env: ReturnType<typeof setup>;
beforeEach(() => {
  env = setup();
});
afterEach(() => {
  env.host.remove();
});

describe('tabs per selection kind', () => {
  it.each<[string, () => InspectorSelection | null, string[], string | null]>([
    ['nothing', () => null, ['Basic'], null],
    ['a camera keyframe', () => ({ kind: 'camera', item: keyframe }), ['Basic'], 'Camera'],
    ['an overlay clip', () => ({ kind: 'clip', item: overlay('clip-1') }), ['Basic', 'Style', 'Animation'], 'Overlay'],
    ['a text clip', () => ({ kind: 'screen', item: screen('text') }), ['Basic', 'Style', 'Animation'], 'Screen'],
    ['a chart clip', () => ({ kind: 'screen', item: screen('chart') }), ['Basic', 'Style', 'Animation'], 'Screen'],
    ['a table clip', () => ({ kind: 'screen', item: screen('table') }), ['Basic', 'Style'], 'Screen'],
    ['an image clip', () => ({ kind: 'screen', item: screen('image') }), ['Basic', 'Style'], 'Screen'],
    ['an effect clip', () => ({ kind: 'effect', item: effect }), ['Basic'], 'Effect'],
    ['an audio clip', () => ({ kind: 'audio', item: audio }), ['Basic'], 'Audio'],
  ])('%s', (_name, selection, tabs, head) => {
    env.select(selection());
    expect(env.tabs()).toEqual(tabs);
    expect(env.host.querySelector('.inspector-selection-head span')?.textContent ?? null).toBe(head);
    if (!selection()) expect(env.host.querySelector('.empty-inspector')?.textContent).toBe('Select a camera keyframe or overlay clip on the timeline.');
  });

  it('a blank name shows no selection head', () => {
    env.select({ kind: 'effect', item: { ...effect, name: '  ' } });
    expect(env.host.querySelector('.inspector-selection-head')).toBeNull();
  });

  it('the active tab carries over to a selection that offers it, and falls back to Basic otherwise', () => {
    env.select({ kind: 'clip', item: env.clips[0] });
    (env.host.querySelectorAll<HTMLButtonElement>('.property-tab')[2]).click();
    expect(env.controller.getActiveTab()).toBe('animation');
    expect(env.host.querySelector('.animation-picker')).not.toBeNull();
    env.select({ kind: 'clip', item: env.clips[1] });
    expect(env.host.querySelector('.property-tab.active')?.textContent).toBe('Animation');
    env.select({ kind: 'camera', item: keyframe });
    expect(env.controller.getActiveTab()).toBe('basic');
  });

  it('the camera pitch has its own label, not the voice pitch', () => {
    env.select({ kind: 'camera', item: keyframe });
    const label = env.field('camera.pitch').closest('label')?.querySelector('span')?.textContent;
    expect(label).toBe(translate('cameraPitch', 'en'));
    expect(translate('cameraPitch', 'zh-CN')).toBe('俯仰');
  });
});

describe('edits', () => {
  it('a camera edit writes the keyframe, puts the camera on it and records one labelled change', () => {
    const key = { ...keyframe };
    env.select({ kind: 'camera', item: key });
    env.type('camera.height', '12000');
    expect(key.height).toBe(12000);
    expect(env.calls).toEqual(['camera key-1 0', 'summary']);
    expect(env.marks).toEqual(['Properties changed']);
    env.calls.length = 0;
    env.type('camera.time', '4');
    expect(env.calls).toEqual(['camera key-1 0', 'timeline', 'summary']);
  });

  it('the stepper steps with the field decimals and commits like typing', () => {
    const clip = { ...effect, intensity: 0.98 };
    env.select({ kind: 'effect', item: clip });
    const plus = env.field('effect.intensity').parentElement?.querySelector<HTMLButtonElement>('[data-stepper="1"]');
    plus?.click();
    expect(env.field('effect.intensity').value).toBe('1.00');
    expect(clip.intensity).toBe(1);
    expect(env.marks).toEqual(['Properties changed', 'Properties changed']);
  });

  it('ignores clicks on fields, typing on buttons, unknown ids and edits without a selection', () => {
    const clip = overlay('clip-1');
    env.select({ kind: 'clip', item: clip });
    env.field('clip.name').dispatchEvent(new MouseEvent('click', { bubbles: true }));
    env.host.querySelector('.property-tab')?.dispatchEvent(new Event('input', { bubbles: true }));
    const rogue = document.createElement('input');
    rogue.setAttribute('data-prop', 'clip.__proto__.polluted');
    rogue.value = 'yes';
    env.host.append(rogue);
    rogue.dispatchEvent(new Event('input', { bubbles: true }));
    expect(({} as Record<string, unknown>).polluted).toBeUndefined();
    env.select(null);
    expect(env.marks).toEqual([]);
  });

  it('an overlay style edit resynchronises the style; a pattern change rebuilds the entities', () => {
    const clip = env.clips[0];
    env.select({ kind: 'clip', item: clip });
    env.controller.renderInspector('style');
    env.type('clip.style.stroke', '#ff0000');
    expect(env.calls).toEqual(['sync clip-1', 'visibility', 'render', 'summary']);
    env.calls.length = 0;
    const pattern = env.field<HTMLSelectElement>('clip.style.linePattern');
    pattern.value = 'railway';
    pattern.dispatchEvent(new Event('change', { bubbles: true }));
    expect(env.calls.slice(0, 3)).toEqual(['remove clip-1', 'create clip-1', 'summary']);
    expect(env.host.querySelector('[data-prop="clip.style.lineSecondaryColor"]')).not.toBeNull();
  });

  it('a preset button applies the preset and marks it active', () => {
    const clip = env.clips[0];
    env.select({ kind: 'clip', item: clip });
    env.controller.renderInspector('style');
    const button = env.host.querySelectorAll<HTMLButtonElement>('.style-preset')[0];
    button.click();
    expect(env.host.querySelector(`.style-preset.active[data-value="${button.dataset.value}"]`)).not.toBeNull();
    expect(env.host.querySelectorAll('.style-preset svg.style-preset-preview').length).toBeGreaterThan(0);
  });

  it('typing a screen text does not rebuild the panel until the change; a refused subtitle changes nothing', () => {
    const clip = screen('text');
    env.select({ kind: 'screen', item: clip });
    env.controller.renderInspector('style');
    const area = env.field<HTMLTextAreaElement>('screen.text');
    area.value = 'Hello world';
    area.dispatchEvent(new Event('input', { bubbles: true }));
    expect(clip.textStyle?.text).toBe('Hello world');
    expect(env.calls).toEqual(['screens', 'summary']);
    const subtitle = screen('text', { role: 'subtitle', textStyle: { ...defaultScreenTextStyle(), text: 'Old' } });
    env.select({ kind: 'screen', item: subtitle });
    env.marks.length = 0;
    env.type('screen.text', '第一行\n第二行');
    expect(subtitle.textStyle?.text).toBe('Old');
    expect(env.statuses).toEqual([SUBTITLE_REFUSAL]);
    expect(env.marks).toEqual([]);
  });

  it("an audio offset edit redraws the timeline, so the clip's waveform follows", () => {
    const clip = { ...audio };
    env.select({ kind: 'audio', item: clip });
    env.type('audio.offset', '2');
    expect(clip.offset).toBe(2);
    expect(env.calls).toEqual(['audio', 'timeline', 'summary']);
  });

  it('a route-follow request on a point clip only sets the status', () => {
    env.controller.generateFollowPathCamera(env.clips[2]);
    expect(env.statuses).toEqual([NO_ROUTE_STATUS]);
    expect(env.keyframes).toEqual([keyframe]);
    expect(env.marks).toEqual([]);
    expect(env.controller.isRouteClip(env.clips[0])).toBe(true);
    expect(env.controller.isRouteClip(env.clips[2])).toBe(false);
  });

  it('follows the selected route clip: new keys, route trace, one history step, and the views on the Basic tab', () => {
    const clip = env.clips[0]!;
    env.select({ kind: 'clip', item: clip });
    env.host.querySelectorAll<HTMLElement>('.property-tab')[2]!.click();
    expect(env.controller.getActiveTab()).toBe('animation');
    env.calls.length = 0;
    env.controller.generateFollowPathCamera();

    // A 157 km route: the key count reaches its cap.
    expect(env.keyframes.map((key) => key.name)).toEqual(Array.from({ length: 36 }, (_, i) => `Follow ${i + 1}`));
    expect(clip.animation).toMatchObject({ preset: 'route-trace', speed: 1, intensity: 0.72 });
    expect(env.marks).toEqual([`Generated follow path camera for ${clip.name}`]);
    expect(env.statuses).toEqual([`Follow path camera generated for ${clip.name}`]);
    expect(env.controller.getActiveTab()).toBe('basic');
    expect(env.calls.slice(0, 4)).toEqual(['playhead 0', `select ${env.keyframes[0]!.id}`, 'camera at 0', 'timeline']);
    // The animation preset changed, so the clip's entities are built again.
    expect(env.calls).toEqual(expect.arrayContaining(['summary', `remove ${clip.id}`, `create ${clip.id}`]));
  });
});
