import { describe, expect, it } from 'vitest';
import {
  isSingleLineSubtitle,
  parseSubtitleFile,
  parseSubtitleTime,
  splitSubtitleCues,
  subtitleDisplayWidth,
} from './subtitleCues';

const spans = (cues: { start: number; duration: number }[]) =>
  cues.map((cue) => [cue.start, Math.round((cue.start + cue.duration) * 10) / 10]);

describe('subtitle times', () => {
  it.each([
    ['1:02:03,004', 3723.004],
    ['00:00:01,000', 1],
    ['00:01.000', 1],
    ['123:00:00.000', 442800],
    ['00:99,000', 99],
    ['00:01.00', null],
    ['01:02.5', null],
    ['1:2:3,000', null],
    ['00:00: 01,000', null],
    ['00:00:01,000 ', null],
  ])('%s reads as %s', (text, seconds) => {
    expect(parseSubtitleTime(text)).toBe(seconds);
  });
});

describe('parseSubtitleFile', () => {
  it('reads an SRT block', () => {
    expect(parseSubtitleFile('1\n00:00:01,000 --> 00:00:04,000\nHello\n')).toEqual([
      { start: 1, duration: 3, text: 'Hello', narrationText: 'Hello' },
    ]);
  });

  it('takes CRLF, a byte-order mark, tags and several numbered cues', () => {
    const srt =
      '\uFEFF1\r\n00:00:01,000 --> 00:00:02,500\r\n<i>First</i> <font color="red">line</font>\r\n\r\n' +
      '2\r\n00:00:03,000 --> 00:00:04,000\r\n{\\an8}<b>Second</b>\r\n';
    expect(parseSubtitleFile(srt).map((cue) => [cue.start, cue.duration, cue.text])).toEqual([
      [1, 1.5, 'First line'],
      [3, 1, '{\\an8}Second'],
    ]);
  });

  it('reads WebVTT with a header, notes, styles, identifiers, cue settings and inner timestamps', () => {
    const vtt = [
      'WEBVTT - a title',
      '',
      'NOTE this is a note',
      '',
      'STYLE',
      '::cue { color: yellow }',
      '',
      'intro',
      '00:00.500 --> 00:02.000 align:start position:10%',
      '<v Speaker>Hi <00:01.500><c.yellow>there</c>',
      '',
      '00:03.000 --> 00:04.000',
      'Unnumbered',
    ].join('\n');
    expect(parseSubtitleFile(vtt).map((cue) => [cue.start, cue.duration, cue.text])).toEqual([
      [0.5, 1.5, 'Hi there'],
      [3, 1, 'Unnumbered'],
    ]);
  });

  it.each([
    ['an empty file', ''],
    ['only the WebVTT header', 'WEBVTT\n\n'],
    ['an end before the start', '1\n00:00:04,000 --> 00:00:01,000\nBackwards'],
    ['an end equal to the start', '1\n00:00:04,000 --> 00:00:04,000\nNothing'],
    ['a text that is only tags', '1\n00:00:01,000 --> 00:00:02,000\n<i></i>'],
    ['a bad time', '1\n00:00:01.00 --> 00:00:02,000\nShort millis'],
    ['stray text', 'just some words\nno timing'],
  ])('yields no cue for %s', (_name, text) => {
    expect(parseSubtitleFile(text)).toEqual([]);
  });

  it('keeps blocks apart only at empty lines, and sorts overlapping cues by start', () => {
    const srt = '1\n00:00:05,000 --> 00:00:07,000\nLate\n   \nstill late\n\n2\n00:00:02,000 --> 00:00:06,000\nEarly';
    expect(parseSubtitleFile(srt).map((cue) => cue.text)).toEqual(['Early', 'Late still late']);
  });
});

describe('splitSubtitleCues', () => {
  it('joins a two-line cue into one piece', () => {
    const [cue] = splitSubtitleCues([{ start: 0, duration: 2, text: 'Good morning\neveryone' }]);
    expect(cue.text).toBe('Good morning everyone');
    expect(subtitleDisplayWidth(cue.text)).toBeCloseTo(11.55, 10);
  });

  it('keeps the fields of a cue it does not cut, and prefers the narration text', () => {
    const input = [{ start: 1, duration: 2, text: 'shown', narrationText: ' spoken  words ', voice: 'a' }];
    expect(splitSubtitleCues(input)).toEqual([{ start: 1, duration: 2, text: 'spoken words', narrationText: 'spoken words', voice: 'a' }]);
    expect(input[0].narrationText).toBe(' spoken  words ');
  });

  it('wraps 45 marks-free Chinese characters into 20, 20 and 5 sharing the time by width', () => {
    const pieces = splitSubtitleCues([{ start: 0, duration: 9, text: '地'.repeat(45), extra: true }]);
    expect(pieces.map((piece) => piece.text.length)).toEqual([20, 20, 5]);
    expect(spans(pieces)).toEqual([
      [0, 4],
      [4, 8],
      [8, 9],
    ]);
    expect(pieces[0]).not.toHaveProperty('extra');
  });

  it('cuts at sentence marks and shares the time by width', () => {
    const pieces = splitSubtitleCues([{ start: 1, duration: 6, text: '一二三四五六七八九十一。一二三四五。' }]);
    expect(pieces.map((piece) => piece.text)).toEqual(['一二三四五六七八九十一。', '一二三四五。']);
    expect(spans(pieces)).toEqual([
      [1, 5],
      [5, 7],
    ]);
  });

  it('cuts a wide sentence at clause marks and drops stray marks', () => {
    const text = '?第一个分句很长很长很长很长，第二个分句也很长很长很长很长?!';
    expect(splitSubtitleCues([{ start: 0, duration: 4, text }]).map((piece) => piece.text)).toEqual([
      '第一个分句很长很长很长很长，',
      '第二个分句也很长很长很长很长?',
    ]);
  });

  it('weighs a piece narrower than one unit as one', () => {
    const pieces = splitSubtitleCues([{ start: 0, duration: 20.8, text: 'a'.repeat(37) }]);
    expect(pieces.map((piece) => piece.text)).toEqual(['a'.repeat(36), 'a']);
    expect(spans(pieces)).toEqual([
      [0, 19.8],
      [19.8, 20.8],
    ]);
  });

  it('keeps every piece at least 0.1 s, overlapping when the cue is short', () => {
    const pieces = splitSubtitleCues([{ start: 0, duration: 0.2, text: '一一一一一一一一一一一一一一。二二二二二二二二二二二二二二。三三三三三三三三三三三三三三。' }]);
    expect(spans(pieces)).toEqual([
      [0, 0.1],
      [0.1, 0.2],
      [0.1, 0.2],
    ]);
  });
});

describe('single-line test', () => {
  it.each([
    ['a'.repeat(20) + '一'.repeat(9), true],
    ['一'.repeat(9) + 'a'.repeat(20), false],
    ['a'.repeat(36), true],
    ['a'.repeat(37), false],
    ['一'.repeat(20), true],
    ['short\ntext', false],
    ['short\rtext', false],
  ])('%s is single-line: %s', (text, expected) => {
    expect(isSingleLineSubtitle(text)).toBe(expected);
  });
});
