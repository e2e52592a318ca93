// The module-wide record that animated overlay materials and labels read.
// Its clock follows the playhead while a preview or an export runs, and the
// wall clock otherwise; until installed it reads the wall clock.

export interface OverlayAnimationEnvironment {
  getAnimationClockSeconds(): number;
  /** Whether the user asked for reduced motion; animated pulses then stand still. */
  isReducedMotion?(): boolean;
  [member: string]: unknown;
}

const wallClockSeconds = () => performance.now() / 1000;

export const overlayAnimationEnvironment: OverlayAnimationEnvironment = {
  getAnimationClockSeconds: wallClockSeconds,
};

export function installOverlayAnimationEnvironment(members: Partial<OverlayAnimationEnvironment>): void {
  Object.assign(overlayAnimationEnvironment, members);
}

/** The clock the scene runtime installs: playhead time during preview and export. */
export function createAnimationClock(deps: {
  isPreviewing(): boolean;
  isExporting(): boolean;
  getCurrentTimelineTime(): number;
  wallClockSeconds?(): number;
}): () => number {
  const wall = deps.wallClockSeconds ?? wallClockSeconds;
  return () => (deps.isPreviewing() || deps.isExporting() ? deps.getCurrentTimelineTime() : wall());
}
