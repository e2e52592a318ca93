import { describe, expect, it } from 'vitest';
import { en } from './en';
import { EXACT_TEXTS } from './exact-texts.fixture';
import { LANGUAGES, TEXT_TABLE, normalizeLanguage, translate } from './index';

const languages = LANGUAGES.map((language) => language.id);

describe('text table', () => {
  it('holds the same 673 keys in every language, none with an empty text', () => {
    const englishKeys = Object.keys(en).sort();
    expect(englishKeys).toHaveLength(673);
    for (const language of languages) {
      const table = TEXT_TABLE[language];
      expect(Object.keys(table).sort(), language).toEqual(englishKeys);
      const empty = Object.entries(table).filter(([, text]) => text.trim() === '');
      expect(empty, language).toEqual([]);
    }
  });

  it('uses the fixed texts exactly as given', () => {
    const rows: Array<readonly [string, string, string, string]> = [
      ...EXACT_TEXTS,
      // Shared keys whose final texts are the speech ones.
      ['model', 'Model', '模型', '模型'],
      ['pitch', 'Pitch', '音调', '音調'],
    ];
    for (const [key, english, simplified, traditional] of rows) {
      expect([translate(key, 'en'), translate(key, 'zh-CN'), translate(key, 'zh-TW')], key).toEqual([
        english,
        simplified,
        traditional,
      ]);
    }
  });

  it('keeps English out of the Chinese tables', () => {
    // Only proper names and the abbreviation "AI" stand in Latin letters alone.
    const names = ['authProductName', 'openStreetMap', 'aiRoleAssistant'];
    for (const language of ['zh-CN', 'zh-TW'] as const) {
      const withoutChinese = Object.entries(TEXT_TABLE[language])
        .filter(([key, text]) => !names.includes(key) && !/[\u3400-\u9fff]/.test(text))
        .map(([key]) => key);
      expect(withoutChinese, language).toEqual([]);
    }
  });

  it('names the product in the about and terms texts of every language', () => {
    for (const language of languages) {
      expect(translate('aboutBody', language)).toContain('Vistaroam');
      const terms = translate('termsBody', language);
      expect(terms).toContain('Vistaroam');
      // Numbered sections separated by blank lines.
      expect(terms.split('\n\n').length).toBeGreaterThanOrEqual(8);
      expect(terms).toMatch(/^1\. /);
    }
  });
});

describe('translate', () => {
  it.each([
    ['a key of the active language', 'close', 'zh-TW', '關閉'],
    ['a language id outside the table falls back to English', 'close', 'fr', 'Close'],
    ['a key no dictionary holds shows the key', 'noSuchKey', 'zh-CN', 'noSuchKey'],
    ['an inherited property name is not a key', 'toString', 'en', 'toString'],
    ['an inherited property name is not a language', 'close', '__proto__', 'Close'],
  ])('%s', (_case, key, language, expected) => {
    expect(translate(key, language)).toBe(expected);
  });

  it('falls back to English for a key only English has', () => {
    const table = TEXT_TABLE['zh-CN'] as Record<string, string>;
    (en as Record<string, string>).onlyEnglish = 'Only in English';
    try {
      expect(translate('onlyEnglish', 'zh-CN')).toBe('Only in English');
      expect(table.onlyEnglish).toBeUndefined();
    } finally {
      delete (en as Record<string, string>).onlyEnglish;
    }
  });

  it('lists the languages in select order and normalises unknown ids to the default', () => {
    expect(LANGUAGES).toEqual([
      { id: 'zh-CN', label: '简体中文' },
      { id: 'zh-TW', label: '繁體中文' },
      { id: 'en', label: 'English' },
    ]);
    expect(['en', 'zh-TW', 'de', undefined].map(normalizeLanguage)).toEqual(['en', 'zh-TW', 'zh-CN', 'zh-CN']);
  });
});
