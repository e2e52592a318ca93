// The studio is ready once the globe viewer and every controller exist and the
// boot steps have run. Whatever needs them before then (opening or creating a
// project from the hub, the project window events) waits for this one promise.

export interface StudioReadiness {
  readonly ready: Promise<void>;
  isReady(): boolean;
  /** The failure that stopped the start-up, once there is one. */
  failure(): Error | null;
  resolve(): void;
  reject(error: unknown): void;
}

export function createStudioReadiness(): StudioReadiness {
  let settled: 'pending' | 'ready' | 'failed' = 'pending';
  let failure: Error | null = null;
  let resolveReady: () => void = () => undefined;
  let rejectReady: (error: Error) => void = () => undefined;
  const ready = new Promise<void>((resolve, reject) => {
    resolveReady = resolve;
    rejectReady = reject;
  });
  // A start-up failure is shown where it happens; waiting callers only stop.
  ready.catch(() => undefined);
  return {
    ready,
    isReady: () => settled === 'ready',
    failure: () => failure,
    resolve() {
      if (settled !== 'pending') return;
      settled = 'ready';
      resolveReady();
    },
    reject(error) {
      if (settled !== 'pending') return;
      settled = 'failed';
      failure = error instanceof Error ? error : new Error(String(error));
      rejectReady(failure);
    },
  };
}
