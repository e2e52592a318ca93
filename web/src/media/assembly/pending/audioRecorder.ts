// Placeholder until audio recording lands.
import { inactiveOperations } from '../../../scene/assembly/pending/standIn';

export function audioRecorder(_deps: object) {
  return inactiveOperations('toggleAudioRecording');
}
