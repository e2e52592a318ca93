// The copy of a value that goes into the assistant's process log: members
// whose names say they hold a secret are blanked, long texts are cut.

/** Member names that hold a secret (`apiKey`, `accessToken`, `clientSecret`, ...), in any letter case. */
export const SECRET_MEMBER_NAME = /(?:api.?key|token|secret|authorization|password)/i;

export const REDACTED = '[REDACTED]';
export const MAX_LOGGED_TEXT = 100_000;
export const TRUNCATION_MARK = '…[TRUNCATED]';

/**
 * A deep copy in which every member whose name matches SECRET_MEMBER_NAME is
 * "[REDACTED]", whatever its value, and every text passes through `text`.
 * Only names are matched, never values.
 */
export function copyWithoutSecrets(value: unknown, text: (value: string) => unknown, memberName = ''): unknown {
  if (memberName && SECRET_MEMBER_NAME.test(memberName)) return REDACTED;
  if (Array.isArray(value)) return value.map((element) => copyWithoutSecrets(element, text));
  if (typeof value === 'object' && value !== null) {
    const copy: Record<string, unknown> = {};
    for (const [name, member] of Object.entries(value)) copy[name] = copyWithoutSecrets(member, text, name);
    return copy;
  }
  return typeof value === 'string' ? text(value) : value;
}

const cutLongText = (value: string) => (value.length > MAX_LOGGED_TEXT ? value.slice(0, MAX_LOGGED_TEXT) + TRUNCATION_MARK : value);

/**
 * The copy stored in the log: secret-named members blanked, texts longer than
 * 100,000 UTF-16 code units cut and marked.
 */
export function redactForLog(value: unknown, memberName = ''): unknown {
  return copyWithoutSecrets(value, cutLongText, memberName);
}
