import { describe, expect, it } from 'vitest';
import { firstTextPastBudget, jsonStringBytes, OPENED_PROJECT_BYTES, openedProjectTooLargeText, projectTextBytes } from './openedProjectSize';

describe('the bytes a text takes as a JSON string', () => {
  it.each([
    ['nothing', '', 2],
    ['ASCII', '{a:1}', 2 + 5],
    ['DEL and the space, written as they are', '\u007f ', 2 + 2],
    ['quotes and backslashes', 'a"b\\c', 2 + 5 + 2],
    ['the short escapes', '\b\f\n\r\t', 2 + 5 * 2],
    ['other control characters, written \\u00XX', '\u0000\u0001\u001b\u001f', 2 + 4 * 6],
    ['2-byte characters, at both ends', '\u0080é\u07ff', 2 + 3 * 2],
    ['3-byte characters, at both ends and past the surrogates', '\u0800中\uffff\ue000', 2 + 4 * 3],
    ['a surrogate pair', '😀', 2 + 4],
    ['the least and the greatest pair', '\ud800\udc00\udbff\udfff', 2 + 2 * 4],
    ['a lone high surrogate, also at the end', '\ud83d.\ud83d', 2 + 3 + 1 + 3],
    ['a lone low surrogate, and two highs in a row', '\ude00\ud83d\ud83d\ude00', 2 + 3 + 3 + 4],
    ['a mix', 'Zürich "北京" 🚀\n', 2 + (1 + 2 + 4) + 1 + 2 + (3 + 3) + 2 + 1 + 4 + 2],
  ])('%s', (_label, text, bytes) => {
    expect(jsonStringBytes(text)).toBe(bytes);
  });

  it('agrees with the UTF-8 of the text JSON writes, on every code unit', () => {
    // Lone surrogates aside (JSON.stringify escapes them; the back end receives them replaced, 3 bytes).
    const unit = (code: number) => String.fromCharCode(code);
    const units = Array.from({ length: 0xd800 }, (_, code) => unit(code)).join('') + Array.from({ length: 0x2000 }, (_, code) => unit(0xe000 + code)).join('') + '\u{1f600}\u{10ffff}';
    expect(jsonStringBytes(units)).toBe(new TextEncoder().encode(JSON.stringify(units)).length);
  });
});

describe('the texts a project opens with', () => {
  it('counts the texts of the vector kinds only', () => {
    const assets = [
      { kind: 'geojson', sourceText: '{}' },
      { kind: 'kml', sourceText: '"' },
      { kind: 'gpx', sourceText: '' },
      { kind: 'shp', sourceText: 'é' },
      { kind: 'geojson' },
      { kind: 'audio', sourceText: 'not sent' },
      { kind: 'image', sourceText: 'not sent' },
      { kind: 'model', sourceText: 'not sent' },
    ] as const;
    expect(projectTextBytes(assets)).toBe(4 + 4 + 2 + 4);
    expect(projectTextBytes([])).toBe(0);
  });

  it('names the first added text that takes the project past 512 MiB, and lets one that reaches it exactly in', () => {
    const added = [
      { path: '/src/a.geojson', bytes: 10 },
      { path: '/src/b.kml', bytes: 20 },
      { path: '/src/c.gpx', bytes: 30 },
    ];
    expect(OPENED_PROJECT_BYTES).toBe(512 * 1024 * 1024);
    expect(firstTextPastBudget(OPENED_PROJECT_BYTES - 60, added)).toBeUndefined();
    expect(firstTextPastBudget(OPENED_PROJECT_BYTES - 59, added)?.path).toBe('/src/c.gpx');
    expect(firstTextPastBudget(OPENED_PROJECT_BYTES - 29, added)?.path).toBe('/src/b.kml');
    expect(firstTextPastBudget(OPENED_PROJECT_BYTES, added)?.path).toBe('/src/a.geojson');
    // A project already past it refuses any text, and adding no text refuses nothing.
    expect(firstTextPastBudget(OPENED_PROJECT_BYTES + 1, [{ path: 'empty.geojson', bytes: 2 }])?.path).toBe('empty.geojson');
    expect(firstTextPastBudget(OPENED_PROJECT_BYTES + 1, [])).toBeUndefined();
  });

  it('says which asset the refusal is about', () => {
    expect(openedProjectTooLargeText('/home/ana/Roads of Zürich.kml')).toBe(
      'The text of the asset /home/ana/Roads of Zürich.kml would make the opened project larger than 512 MB, the most that is opened at once',
    );
  });
});
