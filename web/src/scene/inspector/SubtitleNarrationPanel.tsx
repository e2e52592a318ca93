// A subtitle's narration group: the speech provider, voice, speed, volume and
// pitch, and the button that speaks this subtitle or every subtitle through
// the studio's narration command. Its controls carry no `data-prop`: the panel
// keeps its own state, which lasts as long as the inspector body it sits in.
import { useRef, useState } from 'react';
import type { ScreenClip } from '../../model/screen/screenElements';
import { narrationOptionsFromSettings, type NarrationResult, type NarrationScope } from '../../kit/settings/narrationRequest';
import { ttsPitchPresets, ttsVoiceList } from '../../model/speechVoices';
import { errorText } from '../../bridge/errorText';
import { CUSTOM_VOICE, numberFieldValue, voiceChoice, voiceFromSelect } from '../../kit/settings/settingsDrawerFields';
import { savedTtsSettings } from '../../kit/settings/settingsDrawerSetup';
import type { TtsSettings } from '../../kit/settings/serviceCredentials';
import { getStudioCommands } from '../../kit/studio-commands';
import { useStudioSelector } from '../../kit/studio-provider';
import type { StudioState } from '../../kit/store';

interface Feedback {
  kind: 'error' | 'success';
  text: string;
}

const PROVIDERS = ['aliyun-cosyvoice', 'minimax-speech'] as const;

const savedVoiceOf = (settings: TtsSettings, provider: string) => (provider === 'aliyun-cosyvoice' ? settings.aliyunVoice : settings.minimaxVoice);

const countSubtitles = (state: StudioState) => state.timeline.screenTracks.reduce((sum, track) => sum + track.clips.filter((clip) => clip.role === 'subtitle').length, 0);

/** What the panel shows after a finished run. */
export function narrationFeedback(result: NarrationResult, scope: NarrationScope, t: (key: string) => string): Feedback {
  if (result.failed > 0) {
    const tail = result.firstError ? ` · ${result.firstError}` : '';
    return { kind: 'error', text: `${t('narrationBatchPartial')} ${result.generated}/${result.generated + result.failed}${tail}` };
  }
  return { kind: 'success', text: scope === 'all' ? `${t('narrationBatchComplete')} ${result.generated}` : t('narrationGenerated') };
}

export function SubtitleNarrationPanel({ clip, t }: { clip: ScreenClip; t(key: string): string }) {
  const [initial] = useState(() => {
    const settings = savedTtsSettings().readPlain();
    return { provider: settings.provider, voice: savedVoiceOf(settings, settings.provider) };
  });
  const [provider, setProvider] = useState(initial.provider);
  const [voice, setVoice] = useState(initial.voice);
  const [scope, setScope] = useState<NarrationScope>('clip');
  const [speed, setSpeed] = useState(1);
  const [volume, setVolume] = useState(1);
  const [pitch, setPitch] = useState(1);
  const [busy, setBusy] = useState(false);
  const [progress, setProgress] = useState({ completed: 0, total: 0 });
  const [feedback, setFeedback] = useState<Feedback | null>(null);
  // Set from the click on, so a second click while the settings load starts nothing.
  const running = useRef(false);
  const subtitleCount = useStudioSelector(countSubtitles);

  const voices = ttsVoiceList(provider);
  const choice = voiceChoice(
    voices.map((v) => v.id),
    voice,
  );
  const hasNarration = Boolean(clip.narrationAssetId);
  const count = `（${subtitleCount}）`;

  const chooseProvider = (next: string) => {
    const settings = savedTtsSettings().readPlain();
    setProvider(next);
    setVoice(savedVoiceOf(settings, next));
    setFeedback(null);
  };

  const refuse = (text: string) => {
    setFeedback({ kind: 'error', text });
    getStudioCommands().setStatus(text);
  };

  async function generate() {
    if (running.current) return;
    running.current = true;
    try {
      const settings = await savedTtsSettings().read();
      const text = (clip.textStyle?.text ?? '').trim();
      if (scope === 'clip' && !text) return refuse(t('subtitleTextEmpty'));
      const options = narrationOptionsFromSettings(settings, { provider, voice, speed, volume, pitch });
      if (!options.apiKey.trim()) return refuse(t('ttsApiKeyMissing'));
      setFeedback(null);
      setProgress({ completed: 0, total: scope === 'all' ? subtitleCount : 1 });
      setBusy(true);
      try {
        const result = await getStudioCommands().generateSubtitleNarration(clip.id, options, scope, (completed, total) => setProgress({ completed, total }));
        setFeedback(narrationFeedback(result, scope, t));
      } catch (error) {
        const message = error === undefined || error === null ? '' : errorText(error);
        setFeedback({ kind: 'error', text: message || t('narrationGenerationFailed') });
      } finally {
        setBusy(false);
      }
    } finally {
      running.current = false;
    }
  }

  let buttonText: string;
  if (busy) buttonText = `${t('generatingNarration')} ${progress.completed}/${progress.total}`;
  else if (scope === 'all') buttonText = `${t('generateAllNarration')}${count}`;
  else buttonText = t(hasNarration ? 'regenerateNarration' : 'generateCurrentNarration');

  return (
    <section className="inspector-group">
      <div className="inspector-group-title">
        <span>{t('narrationAudio')}</span>
      </div>
      <div className="property-section subtitle-tts-panel">
        <label>
          <span>{t('generationScope')}</span>
          <select value={scope} disabled={busy} onChange={(event) => setScope(event.target.value === 'all' ? 'all' : 'clip')}>
            <option value="clip">{t('currentSubtitle')}</option>
            <option value="all">{`${t('allSubtitles')}（${subtitleCount} ${t('subtitleSegments')}）`}</option>
          </select>
        </label>
        <label>
          <span>{t('ttsProvider')}</span>
          <select value={provider} onChange={(event) => chooseProvider(event.target.value)}>
            {PROVIDERS.map((id) => (
              <option key={id} value={id}>
                {id === 'aliyun-cosyvoice' ? t('aliyunCosyVoice') : 'MiniMax Speech'}
              </option>
            ))}
          </select>
        </label>
        <label>
          <span>{t('voice')}</span>
          <select
            value={choice.selectValue}
            disabled={busy}
            onChange={(event) => {
              setVoice(voiceFromSelect(event.target.value));
              setFeedback(null);
            }}
          >
            {voices.map((v) => (
              <option key={v.id} value={v.id}>
                {v.label}
              </option>
            ))}
            <option value={CUSTOM_VOICE}>{t('customVoice')}</option>
          </select>
        </label>
        {choice.showCustomInput ? (
          <label className="subtitle-custom-voice">
            <span>{t('customVoiceId')}</span>
            <input type="text" value={voice} placeholder={t('customVoicePlaceholder')} onChange={(event) => setVoice(event.target.value)} />
          </label>
        ) : null}
        <label className="range-setting">
          <span>{t('speechSpeed')}</span>
          <span className="range-control">
            <input type="range" min={0.5} max={2} step={0.05} value={speed} onChange={(event) => setSpeed(Number(event.target.value))} />
            <b>{`${speed.toFixed(2)}×`}</b>
          </span>
        </label>
        <div className="property-grid">
          <label>
            <span>{t('audioVolume')}</span>
            <input type="number" min={0.1} max={2} step={0.1} defaultValue={volume} onChange={(event) => setVolume(numberFieldValue(event.target.value))} />
          </label>
          <label>
            <span>{t('pitch')}</span>
            <select value={String(pitch)} onChange={(event) => setPitch(Number(event.target.value))}>
              {ttsPitchPresets.map((preset) => (
                <option key={preset.value} value={String(preset.value)}>
                  {t(preset.labelKey)}
                </option>
              ))}
            </select>
          </label>
        </div>
        {scope === 'all' ? <p className="subtitle-batch-hint">{t('batchBillingHint')}</p> : null}
        <button
          type="button"
          className="primary subtitle-generate-button"
          disabled={busy || !voice.trim() || subtitleCount === 0}
          onClick={() => void generate()}
        >
          {buttonText}
        </button>
        {busy && progress.total > 1 ? (
          <div className="subtitle-tts-progress" role="progressbar" aria-valuemin={0} aria-valuemax={progress.total} aria-valuenow={progress.completed}>
            <i style={{ width: `${(progress.completed / progress.total) * 100}%` }} />
          </div>
        ) : null}
        {feedback ? (
          <div
            className={`subtitle-tts-feedback ${feedback.kind === 'error' ? 'is-error' : 'is-success'}`}
            role={feedback.kind === 'error' ? 'alert' : 'status'}
            aria-live="polite"
          >
            <span>{feedback.text}</span>
            {feedback.kind === 'error' ? (
              <button type="button" className="secondary compact" onClick={() => getStudioCommands().openPanel('settingsDrawer')}>
                {t('openTtsSettings')}
              </button>
            ) : null}
          </div>
        ) : null}
        <p className="subtitle-tts-note">{t(hasNarration ? 'narrationGeneratedHint' : 'narrationPlacementHint')}</p>
      </div>
    </section>
  );
}
