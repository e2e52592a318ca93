// Placeholder until audio recording lands.
import { inactiveOperations } from './standIn';

export function audioRecorder(_deps: object) {
  return inactiveOperations('toggleAudioRecording');
}
