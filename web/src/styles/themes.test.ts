import { describe, expect, it } from 'vitest';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { THEMES, normalizeTheme } from './themes';

// Vitest runs from the interface's folder.
const css = readFileSync(path.resolve(process.cwd(), 'src/styles/themes.css'), 'utf8');

/** Variables declared by the block whose selector is exactly `selector`. */
function block(selector: string): Map<string, string> {
  const start = css.indexOf(`${selector} {`);
  expect(start, selector).toBeGreaterThanOrEqual(0);
  const body = css.slice(start, css.indexOf('}', start));
  return new Map([...body.matchAll(/(--[\w-]+):\s*([^;]+);/g)].map((m) => [m[1], m[2].trim()]));
}

describe('themes', () => {
  it('lists six themes in select order, carbon first; unknown ids become carbon', () => {
    expect(THEMES.map((theme) => theme.id)).toEqual(['carbon', 'obsidian', 'deep-ocean', 'forest', 'graphite', 'volcanic']);
    expect(['forest', 'neon', undefined].map(normalizeTheme)).toEqual(['forest', 'carbon', 'carbon']);
  });

  it('redefines the same 21 colours in every theme block, and volcanic also the danger colour', () => {
    const root = block(':root');
    expect(root.size).toBe(44);
    const colours = [...block(':root[data-theme=obsidian]').keys()].sort();
    expect(colours).toHaveLength(21);
    for (const { id } of THEMES.slice(1)) {
      const variables = block(`:root[data-theme=${id}]`);
      const expected = id === 'volcanic' ? [...colours, '--danger'].sort() : colours;
      expect([...variables.keys()].sort(), id).toEqual(expected);
      for (const name of variables.keys()) expect(root.has(name), `${id} ${name}`).toBe(true);
    }
    expect(block(':root[data-theme=volcanic]').get('--danger')).toBe('#ff786f');
    expect(css).not.toContain('[data-theme=carbon]');
  });
});
