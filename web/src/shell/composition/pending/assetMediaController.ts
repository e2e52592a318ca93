// Placeholder until asset media lands: importing says it is not available yet.
import { inactiveOperations } from './standIn';

export function assetMediaController(deps: { setStatus(text: string): void }) {
  const notYet = () => deps.setStatus('Importing assets is not available yet');
  return {
    ...inactiveOperations('renderAssetLibrary', 'warmAudioWaveform', 'warmAudioWaveforms', 'storeImportedAudioFile'),
    refreshAssetSourceStatus: async () => undefined,
    importAssetFiles: notYet,
    importAssetFilesFromInput: notYet,
    toggleAudioRecording: () => deps.setStatus('Recording is not available yet'),
    getExportAudioClips: () => [],
  };
}
