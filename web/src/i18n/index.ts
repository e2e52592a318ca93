// The text table: three languages, looked up in the active language, then in
// English, then shown as the key itself.
import { en } from './en';
import type { TextKey, TextTable } from './en';
import { zhCN } from './zh-CN';
import { zhTW } from './zh-TW';

export type { TextKey, TextTable };

export const LANGUAGES = [
  { id: 'zh-CN', label: '简体中文' },
  { id: 'zh-TW', label: '繁體中文' },
  { id: 'en', label: 'English' },
] as const;

export type LanguageId = (typeof LANGUAGES)[number]['id'];

export const DEFAULT_LANGUAGE: LanguageId = 'zh-CN';

export const TEXT_TABLE: Readonly<Record<LanguageId, TextTable>> = {
  'zh-CN': zhCN,
  'zh-TW': zhTW,
  en,
};

const own = (table: object, key: string) => Object.prototype.hasOwnProperty.call(table, key);

/** The key's text in `language`, else in English, else the key. An existing text is returned as is, even empty. */
export function translate(key: string, language: string): string {
  const table = own(TEXT_TABLE, language) ? TEXT_TABLE[language as LanguageId] : undefined;
  if (table && own(table, key)) return table[key as TextKey];
  if (own(en, key)) return en[key as TextKey];
  return key;
}

/** A known language id, or the default for anything else. */
export function normalizeLanguage(language: unknown): LanguageId {
  return LANGUAGES.some((entry) => entry.id === language) ? (language as LanguageId) : DEFAULT_LANGUAGE;
}
