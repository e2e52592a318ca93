// Placeholder until asset media lands: importing says it is not available yet.
import { inactiveOperations, type PlaceholderDeps } from '../../../scene/assembly/pending/standIn';

export function assetMediaController(deps: PlaceholderDeps<{ setStatus(text: string): void }>) {
  const notYet = (_files?: unknown) => deps.setStatus('Importing assets is not available yet');
  return {
    ...inactiveOperations('renderAssetLibrary', 'warmAudioWaveform', 'warmAudioWaveforms', 'storeImportedAudioFile'),
    refreshAssetSourceStatus: async () => undefined,
    importAssetFiles: notYet,
    importAssetFilesFromInput: notYet,
    toggleAudioRecording: () => deps.setStatus('Recording is not available yet'),
    getExportAudioClips: () => [],
  };
}
