// Reading loosely written members: the first of several synonym keys that
// holds a usable value, numbers written as text ("12.5 s", "-50°"), yes/no
// words for booleans, and the few words each choice allows.
import type { KeyframeTransition } from '../../model/keyframes';
import type { LabelMode } from '../../model/timeline/overlayCatalogue';
import type { CameraMoveKind, ShotScale } from '../camera/cameraTools';
import { isOneOf, LABEL_MODES } from '../../model/overlayPatches';

export type LooseObject = Readonly<Record<string, unknown>>;

/** A JSON object (not null, not a list). */
export { isRecord as isLooseObject } from '../../json/records';

/** The first key holding a non-blank text, trimmed. */
export function pickString(source: LooseObject, keys: readonly string[]): string | undefined {
  for (const key of keys) {
    const value = source[key];
    if (typeof value === 'string' && value.trim()) return value.trim();
  }
  return undefined;
}

const NUMBER_IN_TEXT = /-?\d+(?:\.\d+)?/;

/** The first key holding a finite number, or a text with digits (its first number: "12.5 s" is 12.5, "1e5" is 1). */
export function pickNumber(source: LooseObject, keys: readonly string[]): number | undefined {
  for (const key of keys) {
    const value = source[key];
    if (typeof value === 'number' && Number.isFinite(value)) return value;
    if (typeof value === 'string') {
      const match = NUMBER_IN_TEXT.exec(value);
      if (match) return Number(match[0]);
    }
  }
  return undefined;
}

export const pickNumberOr = (source: LooseObject, keys: readonly string[], fallback: number): number => pickNumber(source, keys) ?? fallback;

const TRUE_WORDS = new Set(['true', 'yes', '1']);
const FALSE_WORDS = new Set(['false', 'no', '0']);

/** The first boolean, or a text saying true/yes/1 or false/no/0; else the default. */
export function pickBoolean(source: LooseObject, keys: readonly string[], fallback: boolean): boolean {
  for (const key of keys) {
    const value = source[key];
    if (typeof value === 'boolean') return value;
    if (typeof value === 'string') {
      const word = value.trim().toLowerCase();
      if (TRUE_WORDS.has(word)) return true;
      if (FALSE_WORDS.has(word)) return false;
    }
  }
  return fallback;
}

export function pickLabelMode(source: LooseObject): LabelMode | undefined {
  const mode = pickString(source, ['labelMode', 'label_mode', 'labelSource']);
  return isOneOf(LABEL_MODES, mode) ? mode : undefined;
}

/** Lower case, with every run of white space and hyphens made one underscore. */
export const snakeWord = (text: string): string => text.trim().toLowerCase().replace(/[\s-]+/g, '_');

const MOVE_WORDS: Readonly<Record<string, CameraMoveKind>> = {
  push_in: 'push_in',
  push: 'push_in',
  zoom_in: 'push_in',
  pull_out: 'pull_out',
  pull: 'pull_out',
  zoom_out: 'pull_out',
  orbit: 'orbit',
  circle: 'orbit',
  fly_over: 'fly_over',
  flyover: 'fly_over',
  cross: 'fly_over',
  reveal: 'reveal',
  tilt_reveal: 'reveal',
};

export function normalizeMoveKind(source: LooseObject): CameraMoveKind {
  const word = snakeWord(pickString(source, ['move', 'kind', 'type', 'shot']) ?? '');
  return Object.hasOwn(MOVE_WORDS, word) ? MOVE_WORDS[word] : 'establish';
}

export function normalizeShotScale(source: LooseObject): ShotScale {
  const word = pickString(source, ['scale', 'distance', 'framing'])?.toLowerCase();
  if (word === 'near' || word === 'close') return 'near';
  if (word === 'wide' || word === 'far') return 'wide';
  return 'medium';
}

export type ActionEffectKind = 'rain' | 'snow' | 'night';

export function normalizeEffectKind(source: LooseObject): ActionEffectKind {
  const word = pickString(source, ['effect', 'kind', 'type'])?.toLowerCase();
  return word === 'snow' || word === 'night' ? word : 'rain';
}

const TRANSITION_WORDS: Readonly<Record<string, KeyframeTransition>> = {
  flyto: 'flyTo',
  fly_to: 'flyTo',
  fly: 'flyTo',
  cut: 'cut',
  jump: 'cut',
  instant: 'cut',
  smooth: 'smooth',
  continuous: 'smooth',
};

export function normalizeTransition(source: LooseObject): KeyframeTransition | undefined {
  const word = pickString(source, ['transition', 'transitionMode', 'cameraTransition', 'mode'])?.toLowerCase() ?? '';
  return Object.hasOwn(TRANSITION_WORDS, word) ? TRANSITION_WORDS[word] : undefined;
}
