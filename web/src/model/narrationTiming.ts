// How spoken narration and its subtitles share the timeline: the pause a
// subtitle keeps after its speech, the fitting of one narration into the room
// before the next subtitle, and the laying of a whole storyboard back to back
// when every subtitle has its speech.
import { clamp, roundToTenth } from './numeric';

/** Two times this close count as equal. */
const TIME_EPSILON = 0.05;

/** The time a subtitle stays on screen after its speech ends. */
export function narrationPad(audioSeconds: number): number {
  return clamp(roundToTenth(0.04 * audioSeconds), 0.2, 0.4);
}

/** Where a subtitle and its narration clip land. */
export interface SubtitleTiming {
  clipId: string;
  start: number;
  /** The subtitle's new length. */
  duration: number;
  /** The narration clip's length: the audio's own. */
  audioDuration: number;
}

export type RoomFit = { ok: true; timing: SubtitleTiming } | { ok: false; error: string };

/** The text a narration too long for its room fails with. */
export const roomErrorText = (name: string, audio: number, room: number) =>
  `字幕“${name}”的朗读为 ${audio.toFixed(1)} 秒，但当前位置仅剩 ${room.toFixed(1)} 秒；请调整语速、文案或后续字幕位置`;

/**
 * Fits a narration of `audio` seconds under a subtitle that starts at `start`
 * and may run until `roomEnd`. The subtitle keeps its start and lasts the
 * speech plus its pad, never beyond the room.
 */
export function fitNarrationToRoom(subtitle: { id: string; name: string; start: number }, audio: number, roomEnd: number): RoomFit {
  const room = Math.max(0, roomEnd - subtitle.start);
  if (audio > room + TIME_EPSILON) return { ok: false, error: roomErrorText(subtitle.name, audio, room) };
  return {
    ok: true,
    timing: { clipId: subtitle.id, start: subtitle.start, duration: roundToTenth(Math.min(room, audio + narrationPad(audio))), audioDuration: audio },
  };
}

/** A storyboard shot as far as re-timing reads it. */
export interface StoryboardShot {
  id: string;
  order: number;
  start: number;
  duration: number;
}

export interface ShotTiming {
  shotId: string;
  start: number;
  duration: number;
}

export interface NarratedSubtitle {
  clipId: string;
  /** The subtitle's start before re-timing. */
  start: number;
  audio: number;
}

export interface Retiming {
  subtitles: SubtitleTiming[];
  shots: ShotTiming[];
  timelineDuration: number;
}

/**
 * Lays every shot's subtitles back to back, each as long as its speech and pad,
 * and the shots after one another. Nothing when a subtitle lies in no shot.
 */
export function retimeShotsToNarration(shots: readonly StoryboardShot[], results: readonly NarratedSubtitle[]): Retiming | null {
  const ordered = [...shots].sort((a, b) => a.order - b.order || a.start - b.start);
  const byShot = new Map<string, NarratedSubtitle[]>(ordered.map((shot) => [shot.id, []]));
  for (const result of results) {
    const shot = ordered.find((s) => s.start - TIME_EPSILON <= result.start && result.start < s.start + s.duration - TIME_EPSILON);
    if (!shot) return null;
    byShot.get(shot.id)?.push(result);
  }
  const spoken = (audio: number) => roundToTenth(audio + narrationPad(audio));
  const subtitles: SubtitleTiming[] = [];
  const shotTimings: ShotTiming[] = [];
  let cursor = 0;
  for (const shot of ordered) {
    const own = [...(byShot.get(shot.id) ?? [])].sort((a, b) => a.start - b.start);
    const duration = own.length ? roundToTenth(own.reduce((sum, r) => sum + spoken(r.audio), 0)) : roundToTenth(shot.duration);
    let position = cursor;
    for (const result of own) {
      const length = spoken(result.audio);
      subtitles.push({ clipId: result.clipId, start: roundToTenth(position), duration: length, audioDuration: result.audio });
      position += length;
    }
    shotTimings.push({ shotId: shot.id, start: roundToTenth(cursor), duration });
    cursor += duration;
  }
  return { subtitles, shots: shotTimings, timelineDuration: roundToTenth(cursor) };
}

/**
 * Runs `run` over the items with at most `limit` calls in flight (at least
 * one, at most one per item); the results keep the items' order.
 */
export async function mapWithConcurrency<T, R>(items: readonly T[], limit: number, run: (item: T, index: number) => Promise<R>): Promise<R[]> {
  const results = new Array<R>(items.length);
  const workers = Math.max(1, Math.min(Math.floor(limit) || 1, items.length));
  let next = 0;
  const worker = async () => {
    while (next < items.length) {
      const index = next++;
      results[index] = await run(items[index] as T, index);
    }
  };
  await Promise.all(Array.from({ length: items.length ? workers : 0 }, worker));
  return results;
}
