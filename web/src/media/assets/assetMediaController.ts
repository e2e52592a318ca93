// The media facade the rest of the interface calls: import batches through the
// system dialog or the browser chooser, the library's rendering and source
// checks, and pass-throughs to the recorder and the audio runtime.
import { errorText, SAVE_PROJECT_FIRST, type AssetImporter, type ImportBatch } from './assetImporter';
import type { AssetLibraryController } from './assetLibraryController';
import type { AssetOperations } from './assetOperations';
import { OPEN_LOCAL_ASSET_PICKER_EVENT } from './AssetPanel';
import type { ProjectAsset, SavedAsset } from '../../model/projectAsset';

export interface MediaAudioRuntime<ExportClip> {
  warmWaveform(asset: ProjectAsset): Promise<void> | void;
  warmWaveforms(): void;
  getExportAudioClips(): ExportClip[];
}

export interface AssetMediaDeps<ExportClip> {
  assets: ProjectAsset[];
  assetImporter: Pick<AssetImporter, 'importFromPicker' | 'importFromInput' | 'storeImportedAudioFile'>;
  assetLibrary: Pick<AssetLibraryController, 'render'>;
  assetOperations: Pick<AssetOperations, 'refreshAssetSourceStatus'>;
  audioRecorder: { toggle(): void };
  audioRuntime: MediaAudioRuntime<ExportClip>;
  invalidateProjectVectorPlaceLabelCache(): void;
  refreshVectorPlaceLabelsIfEnabled(): void;
  markProjectChanged(label: string): void;
  setStatus(text: string): void;
  /** Where the browser chooser is asked to open. */
  eventTarget: EventTarget;
}

const isSaveFirstRefusal = (error: unknown) => errorText(error) === SAVE_PROJECT_FIRST;

export function assetMediaController<ExportClip>(deps: AssetMediaDeps<ExportClip>) {
  function finishBatch({ assets, failures }: ImportBatch): void {
    deps.assets.unshift(...assets);
    deps.assetLibrary.render();
    const n = assets.length;
    // A file that failed keeps its reason on the status line, after the batch's result.
    const failed =
      failures.length === 0 ? '' : `Import failed: ${failures[0]}${failures.length > 1 ? ` (and ${failures.length - 1} more)` : ''}`;
    if (n === 0) {
      deps.setStatus(failed || 'No supported asset selected');
      return;
    }
    deps.setStatus(failed ? `Imported ${n} asset(s). ${failed}` : `Imported ${n} asset(s)`);
    deps.markProjectChanged(`Imported ${n} asset(s)`);
    void deps.assetOperations.refreshAssetSourceStatus();
    deps.invalidateProjectVectorPlaceLabelCache();
    deps.refreshVectorPlaceLabelsIfEnabled();
  }

  return {
    async importAssetFiles(): Promise<void> {
      let batch: ImportBatch;
      try {
        batch = await deps.assetImporter.importFromPicker();
      } catch (error) {
        // Without a project file there is nowhere to store: say so, and open no chooser.
        if (isSaveFirstRefusal(error)) {
          deps.setStatus(SAVE_PROJECT_FIRST);
          return;
        }
        console.error('Failed to open asset picker', errorText(error));
        deps.eventTarget.dispatchEvent(new Event(OPEN_LOCAL_ASSET_PICKER_EVENT));
        return;
      }
      finishBatch(batch);
    },

    async importAssetFilesFromInput(event: Event): Promise<void> {
      const input = event.target instanceof HTMLInputElement ? event.target : null;
      const files = Array.from(input?.files ?? []);
      let batch: ImportBatch;
      try {
        batch = await deps.assetImporter.importFromInput(files);
      } catch (error) {
        if (!isSaveFirstRefusal(error)) throw error;
        deps.setStatus(SAVE_PROJECT_FIRST);
        return;
      } finally {
        // The same files can be chosen again.
        if (input) input.value = '';
      }
      finishBatch(batch);
    },

    storeImportedAudioFile: (file: File): Promise<SavedAsset> => deps.assetImporter.storeImportedAudioFile(file),
    renderAssetLibrary: () => deps.assetLibrary.render(),
    refreshAssetSourceStatus: () => deps.assetOperations.refreshAssetSourceStatus(),
    toggleAudioRecording: () => deps.audioRecorder.toggle(),
    warmAudioWaveform: (asset: ProjectAsset) => void deps.audioRuntime.warmWaveform(asset),
    warmAudioWaveforms: () => deps.audioRuntime.warmWaveforms(),
    getExportAudioClips: () => deps.audioRuntime.getExportAudioClips(),
  };
}

export type AssetMediaController = ReturnType<typeof assetMediaController>;
