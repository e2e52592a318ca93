// Placeholder until the preview audio is wired: silent.
import { inactiveOperations } from './standIn';

export function audioRuntime(_deps: object) {
  return {
    ...inactiveOperations('syncPreviewAtTime', 'pauseAllPreview', 'stopPreviewClip', 'clearPreviewElements'),
    getWaveform: () => null,
  };
}
