// Changes to the asset list and what follows from them on the timeline:
// storing a downloaded GeoJSON asset, deleting and renaming assets with their
// clips, watching whether the stored files are still there, and the view's box
// for OpenStreetMap imports.
import type { SelectedItem, TimelineClip, TimelineTrack } from '../../model/timeline/timelineModel';
import { collectPropertyFields } from './assetFiles';
import { errorText, validGeoJsonText, type InvokeAssetCommand } from './assetImporter';
import { SAVE_PROJECT_BEFORE_CREATING, type ProjectAsset, type SavedAsset } from '../../model/projectAsset';

/** A clip that may show an asset. */
export interface AssetClip extends TimelineClip {
  assetId?: string;
}

export interface ViewRectangleDegrees {
  south: number;
  west: number;
  north: number;
  east: number;
}

export interface AssetOperationsDeps {
  assets: ProjectAsset[];
  overlayTracks: TimelineTrack<AssetClip>[];
  audioTracks: TimelineTrack<AssetClip>[];
  invokeCommand: InvokeAssetCommand;
  createAssetId(): string;
  getCurrentProjectPath(): string | null;
  getSelection(): SelectedItem | null;
  clearSelection(): void;
  getCurrentTimelineTime(): number;
  /** The rectangle of the view on the globe in degrees, or nothing when the view misses the globe. */
  getViewRectangle(): ViewRectangleDegrees | null;
  removeOverlayEntities(clipId: string): void;
  updateOverlayVisibility(time: number): void;
  invalidateProjectVectorPlaceLabelCache(): void;
  refreshVectorPlaceLabelsIfEnabled(): void;
  stopPreviewAudioClip(clipId: string): void;
  syncPreviewAudioAtTime(time: number): void;
  renderAssetLibrary(): void;
  renderTimeline(): void;
  renderInspector(): void;
  refreshExportSummary(): void;
  markProjectChanged(label: string): void;
  setStatus(text: string): void;
}

/** The largest view, in square degrees, that an OpenStreetMap import may cover. */
const MAX_OSM_IMPORT_SQUARE_DEGREES = 6;

const clampDegrees = (value: number, min: number, max: number) => (Number.isFinite(value) ? Math.min(max, Math.max(min, value)) : min);

/** The name without its last extension (the last "." and what follows). */
export function withoutExtension(name: string): string {
  const dot = name.lastIndexOf('.');
  return dot >= 0 ? name.slice(0, dot) : name;
}

export function assetOperations(deps: AssetOperationsDeps) {
  let missingSourcePaths = new Set<string>();
  let checkCounter = 0;

  const findAsset = (assetId: string) => deps.assets.find((asset) => asset.id === assetId);

  function isAssetSourceMissing(asset: ProjectAsset | undefined): boolean {
    return Boolean(asset?.sourcePath && missingSourcePaths.has(asset.sourcePath));
  }

  async function pathMissing(path: string): Promise<boolean> {
    try {
      return !(await deps.invokeCommand<boolean>('path_exists', { path }));
    } catch (error) {
      console.error('Failed to check asset path', path, errorText(error));
      return true;
    }
  }

  async function refreshAssetSourceStatus(): Promise<void> {
    checkCounter += 1;
    const check = checkCounter;
    const paths = [...new Set(deps.assets.map((asset) => asset.sourcePath).filter((path): path is string => Boolean(path)))];
    const answers = await Promise.all(paths.map(pathMissing));
    // Only the latest check may publish; an older, slower one is dropped.
    if (check !== checkCounter) return;
    missingSourcePaths = new Set(paths.filter((_, i) => answers[i]));
    deps.renderAssetLibrary();
    deps.renderTimeline();
  }

  const startSourceCheck = () => void refreshAssetSourceStatus();

  /** Takes every clip of the asset off the tracks, in place; returns the removed clip ids. */
  function removeClipsOf(assetId: string, tracks: TimelineTrack<AssetClip>[]): string[] {
    const removed: string[] = [];
    for (const track of tracks) {
      for (let i = track.clips.length - 1; i >= 0; i -= 1) {
        if (track.clips[i].assetId !== assetId) continue;
        removed.unshift(track.clips[i].id);
        track.clips.splice(i, 1);
      }
    }
    return removed;
  }

  return {
    async addCloudGeoJsonAsset(request: { provider: string; fileName: string; sourceText: string; importedAt: string }): Promise<ProjectAsset> {
      const projectPath = deps.getCurrentProjectPath();
      if (!projectPath) throw new Error(SAVE_PROJECT_BEFORE_CREATING);
      // A download or the assistant's text is refused like an imported file when its collections nest too deep.
      validGeoJsonText(request.sourceText);
      const saved = await deps.invokeCommand<SavedAsset>('store_cloud_geojson_asset', {
        request: { projectPath, provider: request.provider, fileName: request.fileName, sourceText: request.sourceText },
      });
      const asset: ProjectAsset = {
        id: deps.createAssetId(),
        name: request.fileName,
        kind: 'geojson',
        sizeLabel: saved.sizeLabel,
        importedAt: request.importedAt,
        sourceText: request.sourceText,
        sourcePath: saved.path,
        fields: collectPropertyFields(request.sourceText),
      };
      deps.assets.unshift(asset);
      deps.invalidateProjectVectorPlaceLabelCache();
      deps.renderAssetLibrary();
      startSourceCheck();
      return asset;
    },

    deleteAsset(assetId: string): void {
      const index = deps.assets.findIndex((asset) => asset.id === assetId);
      if (index < 0) return;
      const [asset] = deps.assets.splice(index, 1);
      if (asset.sourcePath) missingSourcePaths.delete(asset.sourcePath);
      deps.invalidateProjectVectorPlaceLabelCache();
      const removedOverlays = removeClipsOf(assetId, deps.overlayTracks);
      const removedAudio = removeClipsOf(assetId, deps.audioTracks);
      for (const clipId of [...removedOverlays, ...removedAudio]) {
        deps.removeOverlayEntities(clipId);
        deps.stopPreviewAudioClip(clipId);
      }
      const selection = deps.getSelection();
      if (
        (selection?.type === 'overlay-clip' && removedOverlays.includes(selection.id)) ||
        (selection?.type === 'audio-clip' && removedAudio.includes(selection.id))
      ) {
        deps.clearSelection();
      }
      deps.renderAssetLibrary();
      deps.renderTimeline();
      deps.renderInspector();
      deps.refreshExportSummary();
      const time = deps.getCurrentTimelineTime();
      deps.updateOverlayVisibility(time);
      deps.syncPreviewAudioAtTime(time);
      deps.setStatus(`Deleted ${asset.name}`);
      deps.markProjectChanged(`Deleted ${asset.name}`);
      startSourceCheck();
      deps.refreshVectorPlaceLabelsIfEnabled();
    },

    renameAsset(assetId: string, name: string): void {
      const asset = findAsset(assetId);
      if (!asset) return;
      const next = name.trim();
      if (!next) {
        // The card shows the stored name again.
        deps.renderAssetLibrary();
        return;
      }
      if (next === asset.name) return;
      const oldName = asset.name;
      const oldStem = withoutExtension(oldName);
      const newStem = withoutExtension(next);
      asset.name = next;
      // Clips still called after the asset follow it; names the user gave stay.
      for (const track of [...deps.overlayTracks, ...deps.audioTracks]) {
        for (const clip of track.clips) if (clip.assetId === assetId && clip.name === oldStem) clip.name = newStem;
      }
      deps.renderAssetLibrary();
      deps.renderTimeline();
      deps.renderInspector();
      deps.markProjectChanged(`Renamed ${oldName}`);
    },

    getCurrentOsmImportBbox(): ViewRectangleDegrees | null {
      const view = deps.getViewRectangle();
      if (!view) return null;
      const south = clampDegrees(view.south, -85, 85);
      const north = clampDegrees(view.north, -85, 85);
      const west = clampDegrees(view.west, -180, 180);
      const east = clampDegrees(view.east, -180, 180);
      const width = Math.abs(east - west);
      const height = Math.abs(north - south);
      if (!(width > 0) || !(height > 0) || width * height > MAX_OSM_IMPORT_SQUARE_DEGREES) return null;
      return { south, west, north, east };
    },

    isAssetSourceMissing,
    isClipAssetSourceMissing(clip: { assetId?: unknown }): boolean {
      return typeof clip.assetId === 'string' && isAssetSourceMissing(findAsset(clip.assetId));
    },
    refreshAssetSourceStatus,
  };
}

export type AssetOperations = ReturnType<typeof assetOperations>;
