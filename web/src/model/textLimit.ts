/** A text cut to at most `limit` characters without splitting one (a pair of surrogates stays whole); short texts come back as they are. */
export function capCharacters(text: string, limit: number): string {
  if (text.length <= limit) return text;
  return Array.from(text.slice(0, limit * 2)).slice(0, limit).join('');
}
