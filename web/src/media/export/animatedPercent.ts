// The climbing percentage of the render overlay: jumps down at once, climbs
// up in whole percents with an ease-out that slows near the target.
export interface PercentTween {
  /** Sets a new target; returns the value to show now. */
  setTarget(progress: number, now: number): number;
  /** The value to show at an animation frame; `done` once it reached the target. */
  frame(now: number): { value: number; done: boolean };
  value(): number;
}

const clamp01 = (v: number) => (Number.isFinite(v) ? Math.min(1, Math.max(0, v)) : 0);

export function createPercentTween(initialProgress = 0): PercentTween {
  let shown = Math.round(clamp01(initialProgress) * 100);
  let target = shown;
  let from = shown;
  let started = 0;
  let duration = 0;

  const restart = (now: number) => {
    from = shown;
    started = now;
    duration = Math.min(780, Math.max(260, (target - shown) * 55));
  };

  return {
    setTarget(progress, now) {
      target = Math.round(clamp01(progress) * 100);
      if (target <= shown || target === 0 || Math.abs(target - shown) <= 1) shown = target;
      else restart(now);
      return shown;
    },
    frame(now) {
      if (shown >= target) return { value: shown, done: true };
      const p = Math.min(1, Math.max(0, (now - started) / duration));
      const eased = 1 - (1 - p) ** 3;
      const next = Math.min(target, Math.round(from + (target - from) * eased));
      if (next !== shown) {
        shown = next;
        // Every change of the shown value starts a fresh tween from it.
        if (shown < target) restart(now);
      }
      return { value: shown, done: shown >= target || p >= 1 };
    },
    value: () => shown,
  };
}
