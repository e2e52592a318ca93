// Work that runs inside the globe's clock tick or its render loop must never
// throw there: CesiumJS stops rendering for the rest of the session at the
// first exception. A frame guard runs such a step; a failure is logged and said
// once on the status line, and said again only after the step worked again.
import { errorText } from '../../bridge/errorText';

export type FrameGuard = <R>(step: () => R, fallback: R) => R;

/** A guard for one kind of work; `what` names it in the log and the status ("Place labels"). */
export function createFrameGuard(what: string, setStatus: (text: string) => void): FrameGuard {
  let reported = false;
  return (step, fallback) => {
    try {
      const result = step();
      reported = false;
      return result;
    } catch (error) {
      if (!reported) {
        reported = true;
        console.error(`${what} could not be updated`, error);
        setStatus(`${what} could not be updated: ${errorText(error, 120)}`);
      }
      return fallback;
    }
  };
}
