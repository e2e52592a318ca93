// Placeholder until preview playback is wired.
import { inactiveOperations } from './standIn';

export function previewPlayback(deps: { setStatus(text: string): void }) {
  return {
    ...inactiveOperations('stopPreview'),
    previewCameraPath: () => deps.setStatus('Preview is not available yet'),
    isPreviewing: () => false,
  };
}
