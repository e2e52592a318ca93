// The subtitle narration panel in jsdom: what it shows from the saved speech
// settings and the store's subtitles, its refusals before any request, the
// running and finished states of a generation, and its reset with the body.
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { translate } from '../../i18n';
import type { NarrationOptions, NarrationResult } from '../../kit/settings/narrationRequest';
import { defaultScreenTextStyle, type ScreenClip } from '../../model/screen/screenElements';
import { memoryCredentialStore } from '../../kit/settings/credentialStore';
import { DEFAULT_TTS_SETTINGS, TTS_STORAGE_KEY } from '../../kit/settings/serviceCredentials';
import { configureSettingsDrawer, savedTtsSettings } from '../../kit/settings/settingsDrawerSetup';
import { createInitialStudioState, studioActions, updateStudioState } from '../../kit/store';
import { getStudioCommands, registerStudioCommands, type StudioCommands } from '../../kit/studio-commands';
import { afterThisTest, render } from '../../kit/test-render';
import { createOverlayCompatibility } from '../../model/timeline/overlayCatalogue';
import type { TimelineTrack } from '../../model/timeline/timelineModel';
import { mountInspectorView } from './InspectorView';
import { SubtitleNarrationPanel } from './SubtitleNarrationPanel';

const t = (key: string) => translate(key, 'en');

const subtitle = (id: string, start: number, text = `Line ${id}`): ScreenClip => ({
  id,
  trackId: 'subtitles',
  name: `Subtitle ${id}`,
  start,
  duration: 2,
  visible: true,
  type: 'text',
  role: 'subtitle',
  transform: { x: 0.5, y: 0.9, width: 0.8, height: 0.1, rotation: 0, opacity: 1 },
  textStyle: { ...defaultScreenTextStyle(), text },
});

interface Run {
  clipId: string;
  options: NarrationOptions;
  scope: string | undefined;
  progress(completed: number, total: number): void;
  settle(result: NarrationResult | Error): void;
}

let previous: StudioCommands;
let runs: Run[];
let statuses: string[];
let opened: string[];
let clips: ScreenClip[];

beforeEach(async () => {
  localStorage.clear();
  configureSettingsDrawer({ storage: localStorage, credentials: memoryCredentialStore() });
  await savedTtsSettings().save({ ...DEFAULT_TTS_SETTINGS, provider: 'minimax-speech', minimaxApiKey: 'mm-key', minimaxVoice: 'female-yujie', aliyunVoice: 'my-clone' });
  clips = [subtitle('a', 0), subtitle('b', 3), subtitle('c', 6)];
  const track: TimelineTrack<ScreenClip> = { id: 'subtitles', name: 'Subtitles', visible: true, locked: false, clips };
  // Wrapped: the inspector's island from an earlier case may still listen to the store.
  act(() => {
    updateStudioState(createInitialStudioState());
    studioActions.setTimeline({ screenTracks: [track] });
  });
  previous = getStudioCommands();
  runs = [];
  statuses = [];
  opened = [];
  registerStudioCommands({
    ...previous,
    setStatus: (text: string) => void statuses.push(text),
    openPanel: (name: string) => void opened.push(name),
    generateSubtitleNarration: (clipId, options, scope, onProgress) =>
      new Promise<NarrationResult>((resolve, reject) => {
        runs.push({
          clipId,
          options,
          scope,
          progress: (completed, total) => onProgress?.(completed, total),
          settle: (result) => (result instanceof Error ? reject(result) : resolve(result)),
        });
      }),
  });
});

afterEach(() => registerStudioCommands(previous));

const $ = <E extends Element>(host: HTMLElement, selector: string) => {
  const found = host.querySelector<E>(selector);
  if (!found) throw new Error(`nothing matches ${selector}`);
  return found;
};
const selects = (host: HTMLElement) => [...host.querySelectorAll<HTMLSelectElement>('.subtitle-tts-panel select')];
const button = (host: HTMLElement) => $<HTMLButtonElement>(host, '.subtitle-generate-button');
const feedback = (host: HTMLElement) => host.querySelector<HTMLElement>('.subtitle-tts-feedback');

function choose(select: HTMLSelectElement, value: string): void {
  act(() => {
    select.value = value;
    select.dispatchEvent(new Event('change', { bubbles: true }));
  });
}

function type(field: HTMLInputElement, text: string): void {
  act(() => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(field, text);
    field.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

function inspectorHost(): HTMLElement {
  const host = document.createElement('div');
  document.body.append(host);
  afterThisTest(() => host.remove());
  return host;
}

/** The inspector's basic tab for the clip, as the controller mounts it. */
function showInInspector(host: HTMLElement, clip: ScreenClip): void {
  const overlays = { ...createOverlayCompatibility([]), createOverlayEntitiesForClip: async () => undefined, removeOverlayEntities: () => {}, syncOverlayClipStyle: () => {}, updateOverlayVisibility: () => {} };
  act(() =>
    mountInspectorView(host, {
      selection: { kind: 'screen', item: clip },
      tabs: [{ id: 'basic', label: 'Basic' }],
      activeTab: 'basic',
      title: clip.name,
      assets: [],
      overlays,
      t,
      minClipDuration: 0.5,
      selectTab: () => {},
    }),
  );
}

async function press(element: HTMLButtonElement): Promise<void> {
  await act(async () => {
    element.click();
    // The saved settings (keys from the credential store) are read first.
    for (let i = 0; i < 5; i += 1) await Promise.resolve();
  });
}

describe('the subtitle narration panel', () => {
  it('starts from the saved provider and voice, and counts the subtitles for the scope "all"', () => {
    const host = render(<SubtitleNarrationPanel clip={clips[0]!} t={t} />);
    const [scope, provider, voice] = selects(host);
    expect([scope!.value, provider!.value, voice!.value]).toEqual(['clip', 'minimax-speech', 'female-yujie']);
    expect(button(host).textContent).toBe('Generate current narration');
    expect($(host, '.subtitle-tts-note').textContent).toBe('Generated audio starts with this subtitle and is saved in the project media folder.');
    expect(scope!.options[1]!.textContent).toBe('All subtitles（3 clips）');
    expect(host.querySelector('.subtitle-batch-hint')).toBeNull();

    choose(scope!, 'all');
    expect(button(host).textContent).toBe('Generate all narration（3）');
    expect($(host, '.subtitle-batch-hint').textContent).toContain('once per subtitle');
    expect($(host, '.range-control b').textContent).toBe('1.00×');
  });

  it('switching the provider takes its saved voice; a saved voice outside the presets shows the custom field', () => {
    const host = render(<SubtitleNarrationPanel clip={clips[0]!} t={t} />);
    const [, provider, voice] = selects(host);
    choose(provider!, 'aliyun-cosyvoice');
    expect(voice!.value).toBe('__custom__');
    const custom = $<HTMLInputElement>(host, '.subtitle-custom-voice input');
    expect([custom.value, custom.placeholder]).toEqual(['my-clone', 'Enter a cloned or custom voice ID']);
    expect(button(host).disabled).toBe(false);

    type(custom, '   ');
    expect(button(host).disabled).toBe(true);
    choose(voice!, 'longanhuan');
    expect(host.querySelector('.subtitle-custom-voice')).toBeNull();
    choose(voice!, '__custom__');
    expect($<HTMLInputElement>(host, '.subtitle-custom-voice input').value).toBe('');
    expect(button(host).disabled).toBe(true);

    choose(provider!, 'minimax-speech');
    expect(voice!.value).toBe('female-yujie');
  });

  it('is disabled without subtitles in the store', () => {
    const host = render(<SubtitleNarrationPanel clip={clips[0]!} t={t} />);
    expect(button(host).disabled).toBe(false);
    act(() => studioActions.setTimeline({ screenTracks: [] }));
    expect(button(host).disabled).toBe(true);
  });

  it.each([
    ['an empty subtitle text', () => (clips[0]!.textStyle!.text = '  '), 'Enter subtitle text before generating narration'],
    ['a missing key of the chosen provider', () => localStorage.setItem(TTS_STORAGE_KEY, JSON.stringify({ provider: 'aliyun-cosyvoice' })), 'Configure the selected TTS provider API key in Settings first'],
  ])('refuses %s before any request, in the panel and the status line', async (_case, arrange, text) => {
    arrange();
    const host = render(<SubtitleNarrationPanel clip={clips[0]!} t={t} />);
    await press(button(host));
    expect(runs).toHaveLength(0);
    expect(feedback(host)?.textContent).toBe(`${text}Open Settings`);
    expect(feedback(host)?.getAttribute('role')).toBe('alert');
    expect(statuses).toEqual([text]);
  });

  it('shows the running count and bar of a batch, then the partial failure with its first error', async () => {
    const host = render(<SubtitleNarrationPanel clip={clips[1]!} t={t} />);
    const [scope, , voice] = selects(host);
    choose(scope!, 'all');
    choose(selects(host)[3]!, '1.25');
    type($<HTMLInputElement>(host, 'input[type="range"]'), '1.5');
    await press(button(host));
    expect(runs).toHaveLength(1);
    const run = runs[0]!;
    expect([run.clipId, run.scope]).toEqual(['b', 'all']);
    expect(run.options).toEqual({
      provider: 'minimax-speech',
      apiKey: 'mm-key',
      endpoint: DEFAULT_TTS_SETTINGS.minimaxEndpoint,
      model: DEFAULT_TTS_SETTINGS.minimaxModel,
      voice: 'female-yujie',
      speed: 1.5,
      volume: 1,
      pitch: 1.25,
    });
    expect(button(host).textContent).toBe('Generating narration… 0/3');
    expect([button(host).disabled, scope!.disabled, voice!.disabled]).toEqual([true, true, true]);

    act(() => run.progress(1, 3));
    expect(button(host).textContent).toBe('Generating narration… 1/3');
    const bar = $<HTMLElement>(host, '.subtitle-tts-progress');
    expect([bar.getAttribute('role'), bar.getAttribute('aria-valuemax'), bar.getAttribute('aria-valuenow')]).toEqual(['progressbar', '3', '1']);
    expect(parseFloat($<HTMLElement>(bar, 'i').style.width)).toBeCloseTo(100 / 3, 3);

    await act(async () => run.settle({ generated: 2, failed: 1, firstError: 'MiniMax returned 500: busy' }));
    expect(host.querySelector('.subtitle-tts-progress')).toBeNull();
    const box = feedback(host)!;
    expect(box.className).toContain('is-error');
    expect(box.querySelector('span')?.textContent).toBe('Batch generation completed with some failures. Generated: 2/3 · MiniMax returned 500: busy');
    expect(button(host).textContent).toBe('Generate all narration（3）');
    act(() => box.querySelector('button')!.click());
    expect(opened).toEqual(['settingsDrawer']);
  });

  it('reports one subtitle done, and a clip with narration offers to regenerate it', async () => {
    const host = render(<SubtitleNarrationPanel clip={clips[0]!} t={t} />);
    await press(button(host));
    expect(runs[0]!.scope).toBe('clip');
    expect(button(host).textContent).toBe('Generating narration… 0/1');
    expect(host.querySelector('.subtitle-tts-progress')).toBeNull();
    await act(async () => runs[0]!.settle({ generated: 1, failed: 0 }));
    expect([feedback(host)?.textContent, feedback(host)?.getAttribute('role'), feedback(host)?.className]).toEqual([
      'Narration generated and added to the audio track',
      'status',
      'subtitle-tts-feedback is-success',
    ]);

    const narrated = { ...clips[1]!, narrationAssetId: 'asset-1' };
    const second = render(<SubtitleNarrationPanel clip={narrated} t={t} />);
    expect(button(second).textContent).toBe('Regenerate narration');
    expect($(second, '.subtitle-tts-note').textContent).toBe('A linked audio clip has been generated. Regenerating replaces it.');
  });

  it.each([
    ['its text', new Error('Save the project before generating narration'), 'Save the project before generating narration'],
    ['the general text when it has none', new Error(''), 'Narration generation failed'],
  ])('shows a failed command with %s', async (_case, error, text) => {
    const host = render(<SubtitleNarrationPanel clip={clips[0]!} t={t} />);
    await press(button(host));
    await act(async () => runs[0]!.settle(error));
    expect(feedback(host)?.querySelector('span')?.textContent).toBe(text);
    expect(button(host).disabled).toBe(false);
  });

  it('starts afresh when another clip is selected and this one again', () => {
    const host = inspectorHost();
    const view = (clip: ScreenClip) => showInInspector(host, clip);
    view(clips[0]!);
    const [scope, , , pitch] = selects(host);
    choose(scope!, 'all');
    choose(pitch!, '0.75');
    view(clips[0]!);
    expect(selects(host)[0]!.value).toBe('all');
    view(clips[1]!);
    view(clips[0]!);
    expect(selects(host).map((s) => s.value)).toEqual(['clip', 'minimax-speech', 'female-yujie', '1']);
    expect($<HTMLInputElement>(host, '.subtitle-tts-panel input[type="number"]').value).toBe('1');
    expect(feedback(host)).toBeNull();
  });
});

describe('the screen clip basic tab', () => {
  it('holds the narration group between the timing and the transform only for subtitles', () => {
    const host = inspectorHost();
    const show = (clip: ScreenClip) => showInInspector(host, clip);
    show(clips[0]!);
    const titles = [...host.querySelectorAll('.inspector-group-title > span')].map((s) => s.textContent);
    expect(titles.slice(1)).toEqual([t('inspectorTiming'), 'Narration audio', t('inspectorTransform')]);
    expect(host.querySelectorAll('.subtitle-tts-panel [data-prop]')).toHaveLength(0);
    show({ ...clips[0]!, id: 'plain', role: undefined });
    expect(host.querySelector('.subtitle-tts-panel')).toBeNull();
  });
});
