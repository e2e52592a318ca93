// The value one inspector control gives, read as each writer needs it, the
// timing rules every clip panel shares, and the stepper's arithmetic.
import { clamp } from '../../model/numeric';
import type { TimelineClip } from '../../model/timeline/timelineModel';

/** A checkbox gives its state; every other control its `data-value` or its text. */
export type PropertyValue = string | boolean;

/** The field's text read as a number: an empty field reads 0, and so does anything unreadable. */
export function numberOf(value: PropertyValue): number {
  if (typeof value === 'boolean') return value ? 1 : 0;
  const trimmed = value.trim();
  if (trimmed === '') return 0;
  const number = Number(trimmed);
  return number;
}

/** A number that is stored as entered, with no range: anything unreadable stores 0. */
export function freeNumberOf(value: PropertyValue): number {
  const number = numberOf(value);
  return Number.isFinite(number) ? number : 0;
}

export const textOf = (value: PropertyValue): string => (typeof value === 'string' ? value : String(value));

export const flagOf = (value: PropertyValue): boolean => value === true || value === 'true';

/** What a writer may answer: nothing when it wrote, or the text of a refusal. */
export type WriteOutcome = void | { refused: string };

export interface TimingContext {
  minClipDuration: number;
  getTimelineDuration(): number;
  constrainClipStartToTrackGaps(clip: TimelineClip, start: number, duration: number, projectDuration: number): number;
  getNextClipBoundary(clip: TimelineClip, from: number, limit: number): number;
}

/** A clip's start moved into the nearest gap of its track that holds the clip. */
export function writeClipStart(clip: TimelineClip, value: PropertyValue, ctx: TimingContext): void {
  clip.start = ctx.constrainClipStartToTrackGaps(clip, numberOf(value), clip.duration, ctx.getTimelineDuration());
}

/** The room a clip has before the next clip of its track, or the timeline's end. */
export function roomAfterStart(clip: TimelineClip, ctx: TimingContext): number {
  return ctx.getNextClipBoundary(clip, clip.start, ctx.getTimelineDuration()) - clip.start;
}

export function writeClipDuration(clip: TimelineClip, value: PropertyValue, ctx: TimingContext): void {
  clip.duration = clamp(numberOf(value), ctx.minClipDuration, roomAfterStart(clip, ctx));
}

/** Decimals of a step's shortest decimal text, at most 4 (0.05 gives 2, 100 gives 0). */
function stepDecimals(step: number): number {
  const text = String(step);
  const exponent = /e-(\d+)$/.exec(text);
  if (exponent) return Math.min(4, Number(exponent[1]));
  const dot = text.indexOf('.');
  return dot < 0 ? 0 : Math.min(4, text.length - dot - 1);
}

export function formatSteppedValue(value: number, step: number): string {
  const decimals = stepDecimals(step);
  return decimals > 0 ? value.toFixed(decimals) : String(Math.round(value));
}

const readNumber = (text: string, fallback: number): number => {
  if (text.trim() === '') return fallback;
  const number = Number(text);
  return Number.isNaN(number) ? fallback : number;
};

/** The text a stepper writes into its field: one step in the direction, kept in the field's range. */
export function steppedFieldText(field: { value: string; step: string; min: string; max: string }, direction: number): string {
  const step = readNumber(field.step, 1);
  const min = readNumber(field.min, -Infinity);
  const max = readNumber(field.max, Infinity);
  const current = readNumber(field.value, 0);
  const moved = current + (Number.isFinite(direction) ? direction : 0) * step;
  return formatSteppedValue(clamp(moved, min, max), step);
}
