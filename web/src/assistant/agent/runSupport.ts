// Small helpers shared by the design and produce runs.

/** Thrown when the user stops a run. */
export class AgentStoppedError extends Error {
  constructor() {
    super('stopped');
    this.name = 'AgentStoppedError';
  }
}

export function throwIfStopped(signal: AbortSignal): void {
  if (signal.aborted) throw new AgentStoppedError();
}

/** Whether a failure came from a stop (ours, or the aborted chat request's). */
export function isStopFailure(error: unknown, signal: AbortSignal): boolean {
  return error instanceof AgentStoppedError || (signal.aborted && error instanceof Error && error.name === 'AbortError');
}

/** A failure as the process log records it: an exception's name, message and stack, else its text. */
export function logError(error: unknown): unknown {
  if (error instanceof Error) return { name: error.name, message: error.message, stack: error.stack };
  return String(error);
}
