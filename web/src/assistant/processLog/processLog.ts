// The record of one assistant run: every record goes, in the order written,
// to the session's JSON Lines file in the project's assets folder (through the
// back end) while the project is saved, otherwise to the bounded list in local
// storage. A failed write is only a console warning; the run never waits on
// more than the record's own turn in the queue and is never disturbed.
import { backEndServesPage, invokeCommand } from '../../bridge';
import type { AssistantMode } from '../prompts/systemPrompts';
import { appendFallbackRecord, type LogStorage } from './fallbackStore';
import { redactForLog } from './redaction';

/** The argument of the back end's append_ai_process_log. */
export interface AppendAiProcessLogRequest {
  projectPath: string;
  sessionId: string;
  event: AiProcessEvent;
}

/** A record's own fields: its type and whatever the record type carries. */
export interface AiProcessFields {
  type: string;
  [field: string]: unknown;
}

/** One stored record: the envelope, then the writer's fields. */
export interface AiProcessEvent extends AiProcessFields {
  timestamp: string;
  sessionId: string;
  mode: AssistantMode;
}

export interface AiProcessLog {
  /** The session's id: letters, digits and "-" only, so it names the log file unchanged. */
  readonly sessionId: string;
  /** Queues the record; settles once it and every earlier record are handled. Never rejects. */
  write(fields: AiProcessFields): Promise<void>;
  /** Settles once every record queued so far is handled. */
  flush(): Promise<void>;
}

export interface AiProcessLogOptions {
  /** Appends one record to the session's log file; rejects with the failure. */
  appendToLogFile?: (request: AppendAiProcessLogRequest) => Promise<unknown>;
  /** Whether the back end that writes log files serves this page. */
  logFileAvailable?: () => boolean;
  /** The fallback storage; none when the page has no local storage. */
  storage?: LogStorage | null;
  warn?: (message: string, failure: unknown) => void;
  now?: () => Date;
  randomUUID?: () => string;
}

export const LOG_WRITE_FAILED = 'AI process log write failed';

/** "<ISO time with ':' and '.' as '-'>-<8 hex digits>-<mode>". */
export function makeSessionId(now: Date, uuid: string, mode: AssistantMode): string {
  return `${now.toISOString().replace(/[:.]/g, '-')}-${uuid.slice(0, 8)}-${mode}`;
}

function pageStorage(): LogStorage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

/**
 * The log of one assistant run. `getProjectPath` gives the project file's path
 * (nothing while it was never saved); it is asked again as each record is
 * written, so a project saved during the run sends the later records to its file.
 */
export function createAiProcessLog(
  getProjectPath: () => string | null | undefined,
  mode: AssistantMode,
  options: AiProcessLogOptions = {},
): AiProcessLog {
  const now = options.now ?? (() => new Date());
  const appendToLogFile = options.appendToLogFile ?? ((request) => invokeCommand('append_ai_process_log', { request }));
  const logFileAvailable = options.logFileAvailable ?? backEndServesPage;
  const warn = options.warn ?? ((message, failure) => console.warn(message, failure));
  const randomUUID = options.randomUUID ?? (() => globalThis.crypto.randomUUID());
  const sessionId = makeSessionId(now(), randomUUID(), mode);
  let queue: Promise<void> = Promise.resolve();

  const store = async (event: AiProcessEvent): Promise<void> => {
    const projectPath = getProjectPath();
    if (projectPath && logFileAvailable()) {
      await appendToLogFile({ projectPath, sessionId, event });
      return;
    }
    const storage = options.storage === undefined ? pageStorage() : options.storage;
    if (!storage) throw new Error('local storage is not available');
    appendFallbackRecord(storage, event);
  };

  return {
    sessionId,
    write(fields) {
      // Copied now: later changes to the objects passed in never reach the record.
      const event = redactForLog({ timestamp: now().toISOString(), sessionId, mode, ...fields }) as AiProcessEvent;
      // The queue never rejects: a failed record is a warning, and the next one is tried.
      queue = queue
        .then(() => store(event))
        .catch((failure: unknown) => {
          warn(LOG_WRITE_FAILED, failure);
        });
      return queue;
    },
    flush: () => queue,
  };
}
