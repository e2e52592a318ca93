// What the timeline editor draws, as plain values: hold segments of the camera
// lane, the colours of clip blocks, track labels with their positional names,
// the bars of an audio waveform, and the lookup of DOM elements by kind. The
// components only turn these into elements.
import type { CSSProperties } from 'react';
import type { CameraKeyframe } from '../../model/keyframes';
import { clamp } from '../../model/numeric';
import { timeToPercent } from '../../model/timeline/timelineGeometry';
import type { SelectedItem, SelectedItemType, TimelineClip, TrackKind } from '../../model/timeline/timelineModel';

export interface HoldSegment {
  id: string;
  left: number;
  width: number;
}

/** The hold bars of the camera lane: one per keyframe that has a follower and holds longer than 1 ms. */
export function cameraHoldSegments(keyframes: readonly CameraKeyframe[], visualDuration: number): HoldSegment[] {
  if (!(visualDuration > 0)) return [];
  const sorted = [...keyframes].sort((a, b) => a.time - b.time);
  const segments: HoldSegment[] = [];
  for (let i = 0; i + 1 < sorted.length; i += 1) {
    const key = sorted[i];
    const gap = Math.max(0, sorted[i + 1].time - key.time);
    const raw = Number(key.hold);
    const hold = clamp(Number.isFinite(raw) ? raw : 0, 0, gap);
    if (hold > 0.001) {
      segments.push({ id: `${key.id}:hold`, left: timeToPercent(key.time, visualDuration), width: timeToPercent(hold, visualDuration) });
    }
  }
  return segments;
}

/** The peak at fraction f of the source, linearly interpolated between stored peaks. */
export function samplePeaks(peaks: readonly number[], fraction: number): number {
  const count = peaks.length;
  if (count === 0) return 0;
  const r = clamp(fraction, 0, 1) * (count - 1);
  const i = Math.floor(r);
  const j = Math.min(count - 1, i + 1);
  return peaks[i] * (1 - (r - i)) + peaks[j] * (r - i);
}

export const WAVEFORM_BARS = 320;
export const WAVEFORM_BASELINE_Y = 19;
const BAR_WIDTH = 0.56;
const CAP_HEIGHT = 1.5;

export interface WaveformPaths {
  /** Every bar as one sub-path of a path: 320 rectangles centred on the base line. */
  bars: string;
  /** The caps over bars that peak above 0.78 (only with real peaks). */
  peaks: string;
}

const two = (value: number) => value.toFixed(2);
const rectPath = (x: number, y: number, height: number) => `M${two(x)} ${two(y)}h${BAR_WIDTH}v${two(height)}h-${BAR_WIDTH}z`;

/**
 * The 320 bars of an audio clip's waveform. With peaks, the window of the
 * source that the clip plays (offset to offset + duration of a source of
 * length `sourceLength`) is sampled; without, a placeholder ripple is drawn.
 * The bars are drawn as one path rather than 320 elements, so that a
 * timeline with hundreds of audio clips still renders in a frame or two.
 */
export function waveformPaths(
  peaks: readonly number[] | null,
  sourceLength: number,
  offset: number,
  duration: number,
): WaveformPaths {
  const length = Math.max(0.001, sourceLength);
  const a = clamp(offset / length, 0, 1);
  const b = clamp((offset + duration) / length, a, 1);
  const bars: string[] = [];
  const caps: string[] = [];
  for (let u = 0; u < WAVEFORM_BARS; u += 1) {
    const raw = peaks
      ? samplePeaks(peaks, a + ((u + 0.5) / WAVEFORM_BARS) * (b - a))
      : 0.22 + 0.13 * Math.sin(0.29 * u) + 0.08 * Math.sin(0.073 * u);
    const v = clamp(raw, 0, 1);
    const height = Math.max(2.2, 23 * v);
    const x = u + 0.18;
    const y = WAVEFORM_BASELINE_Y - height / 2;
    bars.push(rectPath(x, y, height));
    if (peaks && v > 0.78) caps.push(rectPath(x, Math.max(2, y - 2.2), CAP_HEIGHT));
  }
  return { bars: bars.join(''), peaks: caps.join('') };
}

interface ClipColours {
  stroke: string;
  fill: string;
  opacity: [visible: number, hidden: number];
}

const OVERLAY_COLOURS: ClipColours = { stroke: '#d9b968', fill: '#8e7341', opacity: [0.86, 0.4] };
const EFFECT_COLOURS: ClipColours = { stroke: '#a8b6ff', fill: '#7a8cff', opacity: [0.82, 0.38] };
const AUDIO_COLOURS: ClipColours = { stroke: '#6ee8ff', fill: '#3fb8ff', opacity: [0.78, 0.34] };

function screenColours(clip: { role?: unknown; type?: unknown }): ClipColours {
  const colour = clip.role === 'subtitle' ? '#66d8ca' : clip.type === 'text' ? '#f2efe2' : '#9cd6ff';
  return { stroke: colour, fill: colour, opacity: [0.8, 0.34] };
}

/** A clip block's position and colours (CSS variables read by the style sheet). */
export function clipBlockStyle(kind: TrackKind, clip: TimelineClip & { role?: unknown; type?: unknown }, visualDuration: number): CSSProperties {
  const colours =
    kind === 'overlay' ? OVERLAY_COLOURS : kind === 'effect' ? EFFECT_COLOURS : kind === 'audio' ? AUDIO_COLOURS : screenColours(clip);
  return {
    left: `${timeToPercent(clip.start, visualDuration)}%`,
    width: `${timeToPercent(clip.duration, visualDuration)}%`,
    '--clip-stroke': colours.stroke,
    '--clip-fill': colours.fill,
    '--clip-opacity': String(clip.visible === false ? colours.opacity[1] : colours.opacity[0]),
  } as CSSProperties;
}

/** Per kind: the label text key, the classes and data attributes the pointer controller and the style sheet use. */
export const TRACK_KIND_VIEW: Record<
  TrackKind,
  {
    labelKey: string;
    labelClass: string;
    laneClass: string;
    clipClass: string;
    /** Attribute of a lane naming its track, and of a clip block naming its clip. */
    trackAttribute: string;
    clipAttribute: string;
    visibleAttribute: string;
    lockAttribute: string;
    selection: SelectedItemType;
  }
> = {
  overlay: {
    labelKey: 'overlay',
    labelClass: 'overlay-track-label',
    laneClass: 'overlay-lane',
    clipClass: 'overlay-clip',
    trackAttribute: 'data-track-id',
    clipAttribute: 'data-clip-id',
    visibleAttribute: 'data-track-visible',
    lockAttribute: 'data-track-lock',
    selection: 'overlay-clip',
  },
  screen: {
    labelKey: 'screenOverlay',
    labelClass: 'screen-track-label',
    laneClass: 'screen-lane',
    clipClass: 'screen-clip',
    trackAttribute: 'data-screen-track-id',
    clipAttribute: 'data-screen-clip-id',
    visibleAttribute: 'data-screen-track-visible',
    lockAttribute: 'data-screen-track-lock',
    selection: 'screen-clip',
  },
  effect: {
    labelKey: 'effects',
    labelClass: 'effect-track-label',
    laneClass: 'effect-lane',
    clipClass: 'effect-clip',
    trackAttribute: 'data-effect-track-id',
    clipAttribute: 'data-effect-clip-id',
    visibleAttribute: 'data-effect-track-visible',
    lockAttribute: 'data-effect-track-lock',
    selection: 'effect-clip',
  },
  audio: {
    labelKey: 'audio',
    labelClass: 'audio-track-label',
    laneClass: 'audio-lane',
    clipClass: 'audio-clip',
    trackAttribute: 'data-audio-track-id',
    clipAttribute: 'data-audio-clip-id',
    visibleAttribute: 'data-audio-track-visible',
    lockAttribute: 'data-audio-track-lock',
    selection: 'audio-clip',
  },
};

/** Clip attributes in the order in which a pressed or clicked element is tested. */
export const CLIP_ATTRIBUTE_ORDER: readonly TrackKind[] = ['overlay', 'screen', 'effect', 'audio'];

export interface TrackLabelNames {
  /** The kind's label and the track's place in its list, counting from 1. */
  positional: string;
  /** What the label shows in bold. */
  shown: string;
  /** Whether the stored name is a default one (then no second line). */
  isDefault: boolean;
}

const OVERLAY_DEFAULT_NAME = /^overlay\s+\d+$/i;

/** The shown name of a track: its positional label when the stored name is a default one. */
export function trackLabelNames(kind: TrackKind, name: string, index: number, kindLabel: string): TrackLabelNames {
  const positional = `${kindLabel} ${index + 1}`;
  const isDefault = name === positional || (kind === 'overlay' && OVERLAY_DEFAULT_NAME.test(name));
  return { positional, shown: isDefault ? positional : name, isDefault };
}

/** CSS escape of an id inside an attribute selector (the platform's, else quotes and backslashes escaped). */
export function cssEscape(value: string): string {
  const escape = globalThis.CSS?.escape;
  return typeof escape === 'function' ? escape(value) : value.replace(/["\\]/g, '\\$&');
}

const ACTIVE_MARKS = '.keyframe.active, .clip-block.active, .camera-track-label.active, .camera-lane.active';

/**
 * Moves the "active" class to the selected item's elements under `root`: the
 * keyframe, both parts of the camera track, or the clip block. Clicks use it
 * in place of a full render; a full render uses it too, since the marks a
 * click moved are not known to the components.
 */
export function markSelection(root: ParentNode, selected: SelectedItem | null): void {
  for (const element of root.querySelectorAll(ACTIVE_MARKS)) element.classList.remove('active');
  if (!selected) return;
  const id = cssEscape(selected.id);
  if (selected.type === 'camera-keyframe') {
    root.querySelector(`[data-keyframe-id="${id}"]`)?.classList.add('active');
  } else if (selected.type === 'camera-track') {
    root.querySelector('.camera-track-label')?.classList.add('active');
    root.querySelector('.camera-lane')?.classList.add('active');
  } else {
    const selector = CLIP_ATTRIBUTE_ORDER.map((kind) => `[${TRACK_KIND_VIEW[kind].clipAttribute}="${id}"]`).join(',');
    root.querySelector(selector)?.classList.add('active');
  }
}
