// The text of a failure as the status line and the log show it: a command's
// rejection is its text, an exception its message. A limit cuts it to its
// first characters (code points, so no character is split).
export function errorText(error: unknown, limit = Infinity): string {
  const text = error instanceof Error ? error.message : String(error);
  return Number.isFinite(limit) ? Array.from(text).slice(0, limit).join('') : text;
}
