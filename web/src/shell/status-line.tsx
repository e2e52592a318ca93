// The status line: the latest status text of any controller, so that a
// failure reported through setStatus reaches the user.
import type { StudioState } from '../kit/store';
import { useStudioSelector } from '../kit/studio-provider';

const selectStatus = (state: StudioState) => state.ui.statusText;

export function StatusLine() {
  const text = useStudioSelector(selectStatus);
  return (
    <p id="statusLine" className="status-line" role="status" aria-live="polite" title={text}>
      {text}
    </p>
  );
}
