// How long a narration text takes to speak, estimated from its characters,
// words, numbers and punctuation, and how well it fills a shot of a given
// length.
import { roundToTenth } from '../../model/numeric';

export type NarrationFitStatus = 'short' | 'balanced' | 'long';

export interface NarrationFit {
  estimatedSeconds: number;
  coverage: number;
  status: NarrationFitStatus;
  recommendedShotDuration: { min: number; max: number };
}

const count = (text: string, pattern: RegExp) => text.match(pattern)?.length ?? 0;

/** Seconds the text takes to speak, at least 0.8, on the 0.1 s grid; an empty text takes none. */
export function estimateNarrationSeconds(text: string): number {
  const trimmed = text.trim();
  if (!trimmed) return 0;
  const han = count(trimmed, /\p{Script=Han}/gu);
  const words = count(trimmed, /[A-Za-z]+(?:'[A-Za-z]+)*/g);
  const numbers = count(trimmed, /\d+(?:\.\d+)?/g);
  const clauses = count(trimmed, /[，、,;；:：]/g);
  const stops = count(trimmed, /[。！？.!?]/g);
  const seconds = han / 4.2 + words / 2.6 + numbers / 2.8 + 0.16 * clauses + 0.3 * stops + 0.25;
  return roundToTenth(Math.max(0.8, seconds));
}

/** The share of the shot the narration fills: short below 0.62, long above 0.96. */
export function narrationCoverage(text: string, shotDuration: number): NarrationFit {
  const estimatedSeconds = estimateNarrationSeconds(text);
  const coverage = estimatedSeconds / Math.max(0.1, shotDuration);
  return {
    estimatedSeconds,
    coverage,
    status: coverage < 0.62 ? 'short' : coverage > 0.96 ? 'long' : 'balanced',
    recommendedShotDuration: { min: roundToTenth(estimatedSeconds / 0.9), max: roundToTenth(estimatedSeconds / 0.68) },
  };
}
