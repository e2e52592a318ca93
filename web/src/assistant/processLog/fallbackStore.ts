// The process log's home when there is no log file: one bounded JSON list in
// local storage, shared by every session and project, oldest record first.
// When the storage is full, the oldest records make room for the new one.

export const FALLBACK_LOG_KEY = 'vistaroam-ai-process-logs';
export const FALLBACK_LOG_LIMIT = 500;

/** What the fallback list needs of local storage. */
export type LogStorage = Pick<Storage, 'getItem' | 'setItem'>;

/** Whether a storage write failed because the storage is full. */
export function isQuotaError(error: unknown): boolean {
  if (typeof error !== 'object' || error === null) return false;
  const name = 'name' in error ? error.name : undefined;
  const code = 'code' in error ? error.code : undefined;
  return name === 'QuotaExceededError' || name === 'NS_ERROR_DOM_QUOTA_REACHED' || code === 22 || code === 1014;
}

/**
 * Appends one record to the list, keeping the newest 500. A value that is not
 * a JSON list is left as it is and the append fails. When the write exceeds
 * the storage quota, older records are dropped (the room freed doubling on each
 * try) until the list fits; a record that does not fit alone fails.
 */
export function appendFallbackRecord(storage: LogStorage, record: unknown): void {
  const stored = storage.getItem(FALLBACK_LOG_KEY);
  const list: unknown = stored ? JSON.parse(stored) : [];
  if (!Array.isArray(list)) throw new Error(`${FALLBACK_LOG_KEY} does not hold a list`);
  const texts = list.slice(-(FALLBACK_LOG_LIMIT - 1)).map((entry) => JSON.stringify(entry) ?? 'null');
  const recordText = JSON.stringify(record) ?? 'null';
  let kept = 0; // index of the oldest record kept
  let room = recordText.length;
  for (;;) {
    try {
      storage.setItem(FALLBACK_LOG_KEY, `[${[...texts.slice(kept), recordText].join(',')}]`);
      return;
    } catch (error) {
      if (!isQuotaError(error) || kept >= texts.length) throw error;
      let freed = 0;
      while (kept < texts.length && freed < room) freed += texts[kept++].length + 1;
      room *= 2;
    }
  }
}
