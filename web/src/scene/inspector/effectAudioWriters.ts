// How each effect and audio clip field of the inspector is written into the
// clip; an audio clip never runs past the end of its source.
import type { AudioClip } from '../../kit/audio/audioRuntime';
import { clamp } from '../../model/numeric';
import type { EffectClip, SceneEffectKind } from '../../model/timeline/timelineModel';
import { flagOf, numberOf, roomAfterStart, textOf, writeClipDuration, writeClipStart, type PropertyValue, type TimingContext } from './propertyValues';

export interface EffectWriteContext extends TimingContext {
  t(key: string): string;
}

export interface AudioWriteContext extends TimingContext {
  /** The source's length in seconds; unlimited when its asset is missing or has no duration. */
  sourceLength(clip: AudioClip): number;
}

const EFFECT_KINDS: readonly SceneEffectKind[] = ['rain', 'snow', 'night'];

type EffectWriter = (clip: EffectClip, value: PropertyValue, ctx: EffectWriteContext) => void;
type AudioWriter = (clip: AudioClip, value: PropertyValue, ctx: AudioWriteContext) => void;

export const EFFECT_WRITERS: ReadonlyMap<string, EffectWriter> = new Map<string, EffectWriter>([
  ['effect.name', (clip, value) => void (clip.name = textOf(value))],
  ['effect.visible', (clip, value) => void (clip.visible = flagOf(value))],
  [
    'effect.kind',
    (clip, value, ctx) => {
      const kind = EFFECT_KINDS.find((candidate) => candidate === value);
      if (!kind) return;
      clip.effect = kind;
      clip.name = ctx.t(kind);
    },
  ],
  ['effect.start', writeClipStart],
  ['effect.duration', writeClipDuration],
  ['effect.intensity', (clip, value) => void (clip.intensity = clamp(numberOf(value), 0, 1))],
]);

/** The minimum length of a clip, and so the least of the source a clip plays. */
const roomInSource = (clip: AudioClip, ctx: AudioWriteContext) => Math.max(ctx.minClipDuration, ctx.sourceLength(clip) - clip.offset);

export const AUDIO_WRITERS: ReadonlyMap<string, AudioWriter> = new Map<string, AudioWriter>([
  ['audio.name', (clip, value) => void (clip.name = textOf(value))],
  ['audio.visible', (clip, value) => void (clip.visible = flagOf(value))],
  ['audio.start', writeClipStart],
  [
    'audio.duration',
    (clip, value, ctx) => {
      const limit = Math.min(roomAfterStart(clip, ctx), roomInSource(clip, ctx));
      clip.duration = clamp(numberOf(value), ctx.minClipDuration, limit);
    },
  ],
  [
    'audio.offset',
    (clip, value, ctx) => {
      clip.offset = clamp(numberOf(value), 0, Math.max(0, ctx.sourceLength(clip) - ctx.minClipDuration));
      clip.duration = Math.min(clip.duration, roomInSource(clip, ctx));
    },
  ],
  ['audio.volume', (clip, value) => void (clip.volume = clamp(numberOf(value), 0, 1.5))],
  ['audio.fadeIn', (clip, value) => void (clip.fadeIn = clamp(numberOf(value), 0, clip.duration))],
  ['audio.fadeOut', (clip, value) => void (clip.fadeOut = clamp(numberOf(value), 0, clip.duration))],
]);
