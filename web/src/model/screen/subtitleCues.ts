// Subtitle files and single-line cues. Every subtitle clip shows exactly one
// short line; these pure functions enforce that wherever subtitle text enters
// the project. None keeps state and none throws: bad input yields fewer cues.
import { roundToTenth } from '../numeric';

export interface SubtitleCue {
  start: number;
  duration: number;
  text: string;
  /** What narration speaks; the splitter sets it equal to the text. */
  narrationText?: string;
  [field: string]: unknown;
}

/** The single-line limit in display-width units ("at most"). */
export const subtitleMaxWidth = 20;

const SENTENCE_MARKS = '。！？!?；;';
const CLAUSE_MARKS = '，、,:：';

/** Latin-1 code points count 0.55, every other code point 1, summed in text order. */
export function subtitleDisplayWidth(text: string): number {
  let width = 0;
  for (const char of text) width += (char.codePointAt(0) ?? 0) <= 0xff ? 0.55 : 1;
  return width;
}

/** Line breaks become spaces, white-space runs one space, then trimmed. */
export function normalizeSubtitleText(text: string): string {
  return text.replace(/[\r\n]+/g, ' ').replace(/\s+/g, ' ').trim();
}

export function isSingleLineSubtitle(text: string): boolean {
  if (/[\r\n]/.test(text)) return false;
  return subtitleDisplayWidth(normalizeSubtitleText(text)) <= subtitleMaxWidth;
}

const TIME = /^(?:(\d+):)?(\d{1,2}):(\d{2})[,.](\d{3})$/;

/** Seconds of an SRT or WebVTT time, or null when it does not match as a whole. */
export function parseSubtitleTime(text: string): number | null {
  const match = TIME.exec(text);
  if (!match) return null;
  const [, hours, minutes, seconds, millis] = match;
  return Number(hours ?? 0) * 3600 + Number(minutes) * 60 + Number(seconds) + Number(millis) / 1000;
}

function cueFromBlock(block: string): SubtitleCue | null {
  const lines = block
    .split('\n')
    .map((line) => line.trim())
    .filter((line) => line.length > 0);
  const timing = lines.findIndex((line) => line.includes('-->'));
  if (timing < 0) return null;
  const arrow = lines[timing].indexOf('-->');
  const start = parseSubtitleTime(lines[timing].slice(0, arrow).trim());
  const endWord = lines[timing].slice(arrow + 3).trim().split(/\s+/)[0] ?? '';
  const end = parseSubtitleTime(endWord);
  const text = lines
    .slice(timing + 1)
    .join('\n')
    .replace(/<[^>]*>/g, '')
    .trim();
  if (start === null || end === null || end <= start || text.length === 0) return null;
  return { start, duration: end - start, text };
}

/** Reads an SRT or WebVTT file into single-line cues sorted by start. */
export function parseSubtitleFile(fileText: string): SubtitleCue[] {
  let text = fileText.startsWith('\uFEFF') ? fileText.slice(1) : fileText;
  text = text.replace(/\r\n/g, '\n').replace(/\r/g, '\n').trim();
  if (text.length === 0) return [];
  if (text.startsWith('WEBVTT')) text = text.replace(/^[^\n]*\n*/, '');
  const cues: SubtitleCue[] = [];
  for (const block of text.split(/\n{2,}/)) {
    const cue = cueFromBlock(block);
    if (cue) cues.push(cue);
  }
  return splitSubtitleCues(cues);
}

/** Runs of non-mark characters, each keeping at most one mark that follows it. */
function splitAtMarks(text: string, marks: string): string[] {
  const pieces: string[] = [];
  let run = '';
  let runOpen = false;
  for (const char of text) {
    if (marks.includes(char)) {
      // A mark only ends a run it directly follows; a stray mark is dropped.
      if (runOpen) pieces.push(run + char);
      run = '';
      runOpen = false;
    } else {
      run += char;
      runOpen = true;
    }
  }
  if (runOpen) pieces.push(run);
  if (pieces.length === 0) return [text];
  return pieces.map((piece) => piece.trim()).filter((piece) => piece.length > 0);
}

/** Greedy wrap by display width; a word may be cut inside. */
export function wrapSubtitleByWidth(clause: string): string[] {
  const lines: string[] = [];
  let buffer = '';
  for (const char of clause) {
    if (buffer.length > 0 && subtitleDisplayWidth(buffer + char) > subtitleMaxWidth) {
      const line = buffer.trim();
      if (line) lines.push(line);
      buffer = '';
    }
    buffer += char;
  }
  const last = buffer.trim();
  if (last) lines.push(last);
  return lines;
}

/** Cuts a normalised text into single-line pieces: sentences, then clauses, then width. */
export function splitSubtitlePieces(text: string): string[] {
  const pieces: string[] = [];
  for (const sentence of splitAtMarks(text, SENTENCE_MARKS)) {
    if (subtitleDisplayWidth(sentence) <= subtitleMaxWidth) {
      if (sentence) pieces.push(sentence);
      continue;
    }
    for (const clause of splitAtMarks(sentence, CLAUSE_MARKS)) pieces.push(...wrapSubtitleByWidth(clause));
  }
  return pieces;
}

function piecesOfCue(cue: SubtitleCue): SubtitleCue[] {
  const spoken = typeof cue.narrationText === 'string' && cue.narrationText.trim() ? cue.narrationText : cue.text;
  const normalised = normalizeSubtitleText(String(spoken ?? ''));
  const pieces = splitSubtitlePieces(normalised);
  if (pieces.length <= 1) return [{ ...cue, text: normalised, narrationText: normalised }];
  const weights = pieces.map((piece) => Math.max(1, subtitleDisplayWidth(piece)));
  const total = weights.reduce((sum, weight) => sum + weight, 0);
  const start = roundToTenth(cue.start);
  const end = roundToTenth(cue.start + cue.duration);
  const result: SubtitleCue[] = [];
  let pieceStart = start;
  let weightSoFar = 0;
  pieces.forEach((piece, index) => {
    weightSoFar += weights[index];
    const pieceEnd = index === pieces.length - 1 ? end : roundToTenth(start + (cue.duration * weightSoFar) / total);
    const duration = Math.max(0.1, roundToTenth(pieceEnd - pieceStart));
    result.push({ start: pieceStart, duration, text: piece, narrationText: piece });
    pieceStart = pieceEnd;
  });
  return result;
}

/** Cuts every cue into single-line pieces sharing its time; the input is not changed. */
export function splitSubtitleCues(cues: readonly SubtitleCue[]): SubtitleCue[] {
  const pieces = cues.flatMap(piecesOfCue);
  // Array.prototype.sort is stable: equal starts keep their order.
  return pieces.sort((a, b) => a.start - b.start);
}
