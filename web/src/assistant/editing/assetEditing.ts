// Renaming and removing project assets for the editing commands, on the
// project's lists: the clips that use an asset follow it. Files on disk are
// never touched.
import { withoutExtension } from '../../scene/timeline/trackKinds';
import type { EditingCommandContext } from './editingContext';

export interface AssetEditingDeps extends Pick<EditingCommandContext, 'assets' | 'overlayTracks' | 'audioTracks'> {
  removeOverlayEntities(clipId: string): void;
  stopPreviewAudioClip(clipId: string): void;
  getSelection: EditingCommandContext['getSelection'];
  setSelection: EditingCommandContext['setSelection'];
  renderAssetLibrary(): void;
  renderTimeline(): void;
  renderInspector(): void;
  markProjectChanged(label: string): void;
  setStatus(text: string): void;
}

export function assetEditing(deps: AssetEditingDeps) {
  const clipsOf = (assetId: string) =>
    [...deps.overlayTracks, ...deps.audioTracks].flatMap((track) => track.clips.filter((clip) => clip.assetId === assetId));

  return {
    /** A blank or unchanged name changes nothing; clips named after the asset take the new name. */
    renameAsset(assetId: string, name: string): void {
      const asset = deps.assets.find((candidate) => candidate.id === assetId);
      const next = name.trim();
      if (!asset || !next || next === asset.name) return;
      const old = String(asset.name ?? '');
      const oldBase = withoutExtension(old);
      for (const clip of clipsOf(assetId)) if (clip.name === oldBase) clip.name = withoutExtension(next);
      asset.name = next;
      deps.renderAssetLibrary();
      deps.renderTimeline();
      deps.renderInspector();
      deps.setStatus(`Renamed ${old} to ${next}`);
      deps.markProjectChanged(`Renamed ${old}`);
    },

    /** The asset and its overlay and audio clips leave the project; screen images that show it stay. */
    deleteAsset(assetId: string): void {
      const index = deps.assets.findIndex((candidate) => candidate.id === assetId);
      if (index < 0) return;
      const [asset] = deps.assets.splice(index, 1);
      const removed = new Set<string>();
      const removeFrom = (tracks: { clips: { id: string; assetId: string }[] }[], release: (clipId: string) => void) => {
        for (const track of tracks) {
          for (let i = track.clips.length - 1; i >= 0; i -= 1) {
            const clip = track.clips[i];
            if (clip.assetId !== assetId) continue;
            release(clip.id);
            removed.add(clip.id);
            track.clips.splice(i, 1);
          }
        }
      };
      removeFrom(deps.overlayTracks, deps.removeOverlayEntities);
      removeFrom(deps.audioTracks, deps.stopPreviewAudioClip);
      const selection = deps.getSelection();
      if (selection && removed.has(selection.id)) deps.setSelection(null);
      deps.renderAssetLibrary();
      deps.renderTimeline();
      deps.renderInspector();
      deps.setStatus(`Deleted ${String(asset.name ?? assetId)}`);
      deps.markProjectChanged(`Deleted ${String(asset.name ?? assetId)}`);
    },
  };
}
