import { describe, expect, it } from 'vitest';
import { appendFallbackRecord, FALLBACK_LOG_KEY, type LogStorage } from './fallbackStore';
import { createAiProcessLog, LOG_WRITE_FAILED, type AiProcessLogOptions, type AppendAiProcessLogRequest } from './processLog';
import { redactForLog } from './redaction';

/** Local storage over a map; `quota` bounds the stored text's length like the browser's quota. */
function memoryStorage(quota = Infinity) {
  const values = new Map<string, string>();
  let writes = 0;
  const storage: LogStorage = {
    getItem: (key) => values.get(key) ?? null,
    setItem: (key, value) => {
      writes += 1;
      if (value.length > quota) throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
      values.set(key, value);
    },
  };
  return { storage, values, stored: (): unknown[] => JSON.parse(values.get(FALLBACK_LOG_KEY) ?? '[]'), writes: () => writes };
}

function harness(options: AiProcessLogOptions & { projectPath?: string | null } = {}) {
  const memory = memoryStorage();
  const warnings: unknown[][] = [];
  const sent: AppendAiProcessLogRequest[] = [];
  let projectPath = options.projectPath ?? null;
  const log = createAiProcessLog(() => projectPath, 'produce', {
    storage: memory.storage,
    logFileAvailable: () => true,
    appendToLogFile: async (request) => {
      sent.push(request);
      return '/p/Tour.assets/logs/ai/x.jsonl';
    },
    warn: (...args) => warnings.push(args),
    now: () => new Date('2025-01-31T09:15:02.417Z'),
    randomUUID: () => '3f9a0c12-7d3e-4b6a-9c1d-2e4f5a6b7c8d',
    ...options,
  });
  return { log, memory, warnings, sent, saveAs: (path: string) => (projectPath = path) };
}

describe('createAiProcessLog', () => {
  it('names the session from the time, eight hex digits and the mode', () => {
    expect(harness().log.sessionId).toBe('2025-01-31T09-15-02-417Z-3f9a0c12-produce');
    const real = createAiProcessLog(() => null, 'produce', { storage: memoryStorage().storage });
    expect(real.sessionId).toMatch(/^\d{4}-\d\d-\d\dT\d\d-\d\d-\d\d-\d{3}Z-[0-9a-f]{8}-produce$/);
  });

  it('stores the envelope first, a redacted copy made at write time, without undefined members', async () => {
    const { log, memory } = harness();
    const messages = [{ role: 'user', content: 'x'.repeat(150_000) }];
    const pending = log.write({ type: 'model_request', arguments: '{}', messages, apiKey: { nested: 'sk-1' }, totalTokens: 42, skipped: undefined });
    messages.push({ role: 'assistant', content: 'later' });
    await pending;
    const [record] = memory.stored() as Record<string, unknown>[];
    expect(Object.keys(record)).toEqual(['timestamp', 'sessionId', 'mode', 'type', 'arguments', 'messages', 'apiKey', 'totalTokens']);
    expect(record).toMatchObject({ timestamp: '2025-01-31T09:15:02.417Z', mode: 'produce', apiKey: '[REDACTED]', totalTokens: '[REDACTED]' });
    const stored = record.messages as { content: string }[];
    expect(stored).toHaveLength(1);
    expect(stored[0].content).toBe('x'.repeat(100_000) + '…[TRUNCATED]');
  });

  it('sends records of a saved project to the log file in order, and the path is read as each record is written', async () => {
    const { log, memory, sent, saveAs } = harness();
    const first = log.write({ type: 'session_started', prompt: '做一个视频' });
    saveAs('/films/Tour.skyloom'); // saved before the first record's turn came
    await Promise.all([first, log.write({ type: 'model_request', turn: 0 }), log.write({ type: 'model_response', turn: 0 })]);
    expect(sent.map((request) => [request.projectPath, request.sessionId, request.event.type])).toEqual([
      ['/films/Tour.skyloom', log.sessionId, 'session_started'],
      ['/films/Tour.skyloom', log.sessionId, 'model_request'],
      ['/films/Tour.skyloom', log.sessionId, 'model_response'],
    ]);
    expect(memory.values.size).toBe(0);
  });

  it('keeps to local storage outside the desktop shell', async () => {
    const { log, memory, sent } = harness({ projectPath: '/films/Tour.skyloom', logFileAvailable: () => false });
    await log.write({ type: 'session_started' });
    expect(sent).toHaveLength(0);
    expect(memory.stored()).toHaveLength(1);
  });

  it('warns and goes on when a write fails', async () => {
    let calls = 0;
    const { log, warnings } = harness({
      projectPath: '/films/Tour.skyloom',
      appendToLogFile: async () => {
        calls += 1;
        if (calls === 1) throw 'No space left on device';
        return 'file';
      },
    });
    await expect(log.write({ type: 'tool_started' })).resolves.toBeUndefined();
    await log.write({ type: 'tool_finished' });
    await log.flush();
    expect(calls).toBe(2);
    expect(warnings).toEqual([[LOG_WRITE_FAILED, 'No space left on device']]);
  });

  it('fails every fallback write while the stored value is not a list, leaving it unchanged', async () => {
    const { log, memory, warnings } = harness();
    memory.values.set(FALLBACK_LOG_KEY, '{}');
    await log.write({ type: 'session_started' });
    await log.write({ type: 'session_failed' });
    expect(memory.values.get(FALLBACK_LOG_KEY)).toBe('{}');
    expect(warnings.map(([message]) => message)).toEqual([LOG_WRITE_FAILED, LOG_WRITE_FAILED]);
  });
});

describe('the fallback list', () => {
  it('keeps the newest 500 records', () => {
    const { storage, stored } = memoryStorage();
    for (let n = 1; n <= 501; n += 1) appendFallbackRecord(storage, { n });
    const list = stored() as { n: number }[];
    expect(list).toHaveLength(500);
    expect([list[0].n, list[499].n]).toEqual([2, 501]);
  });

  it('drops its oldest records when a write exceeds the quota, instead of stopping', () => {
    const { storage, stored, writes } = memoryStorage(2_000);
    const record = (n: number) => ({ n, text: 'y'.repeat(80) });
    for (let n = 1; n <= 60; n += 1) appendFallbackRecord(storage, record(n));
    const list = stored() as { n: number }[];
    // Still writing: the newest record is there, the oldest are gone, and the list fits.
    expect(list.at(-1)?.n).toBe(60);
    expect(list[0].n).toBeGreaterThan(1);
    expect(list.map((entry) => entry.n)).toEqual(Array.from({ length: list.length }, (_, i) => list[0].n + i));
    expect(list.length).toBeGreaterThan(10);
    expect(writes()).toBeLessThan(60 * 3);
  });

  it('fails a record that does not fit alone and keeps the list as it was', () => {
    const { storage, values } = memoryStorage(200);
    appendFallbackRecord(storage, { n: 1 });
    const before = values.get(FALLBACK_LOG_KEY);
    expect(() => appendFallbackRecord(storage, { n: 2, text: 'z'.repeat(500) })).toThrow(DOMException);
    expect(values.get(FALLBACK_LOG_KEY)).toBe(before);
  });

  it('lets a storage failure other than the quota through at once', () => {
    let writes = 0;
    const storage: LogStorage = {
      getItem: () => '[1,2,3]',
      setItem: () => {
        writes += 1;
        throw new DOMException('denied', 'SecurityError');
      },
    };
    expect(() => appendFallbackRecord(storage, 4)).toThrow('denied');
    expect(writes).toBe(1);
  });
});

describe('redactForLog', () => {
  it.each([
    ['apiKey', { a: 1 }, '[REDACTED]'],
    ['API_KEY', 'k', '[REDACTED]'],
    ['refreshToken', ['x'], '[REDACTED]'],
    ['promptTokens', 12, '[REDACTED]'],
    ['clientSecret', null, '[REDACTED]'],
    ['Authorization', 'Bearer x', '[REDACTED]'],
    ['content', 'my password is hunter2', 'my password is hunter2'],
    ['', [{ password: 'p', ok: true }], [{ password: '[REDACTED]', ok: true }]],
  ])('member %s', (name, value, expected) => {
    expect(redactForLog(value, name)).toEqual(expected);
  });
});
