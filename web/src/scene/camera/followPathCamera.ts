// "Follow path": replaces the project's keyframes with a chase camera along the
// selected overlay clip's route and gives the clip the route-trace animation,
// as one edit.
import type { OverlayAssetRecord } from '../../model/timeline/overlayCatalogue';
import type { OverlayClip, SelectedItem, TimelineTrack } from '../../model/timeline/timelineModel';
import type { CameraKeyframe } from '../../model/keyframes';
import { applyRouteTraceAnimation, followPathForClip, isRouteClip, routeOfClip } from './routeFollow';

export interface FollowPathCameraDeps {
  assets: readonly OverlayAssetRecord[];
  /** The project's keyframe list, refilled in place. */
  keyframes: CameraKeyframe[];
  /** The selected overlay clip, or none when the selection is something else. */
  getSelectedOverlayClip(): OverlayClip | null | undefined;
  setCurrentTimelineTime(seconds: number): void;
  setSelectedItem(item: SelectedItem | null): void;
  setCameraAtTime(seconds: number): void;
  setStatus(text: string): void;
  markProjectChanged(label: string): void;
  createId?(): string;
}

export function followPathCamera(deps: FollowPathCameraDeps) {
  function generateFollowPathCamera(clip: OverlayClip | null | undefined = deps.getSelectedOverlayClip()): boolean {
    if (!clip) return false;
    const route = routeOfClip(deps.assets, clip);
    if (route.length < 2) {
      deps.setStatus('This clip does not contain a usable route');
      return false;
    }
    const keys = followPathForClip(clip, route, deps.createId);
    deps.keyframes.splice(0, deps.keyframes.length, ...keys);
    applyRouteTraceAnimation(clip);
    deps.setCurrentTimelineTime(clip.start);
    deps.setSelectedItem(keys[0] ? { type: 'camera-keyframe', id: keys[0].id } : null);
    deps.setCameraAtTime(clip.start);
    deps.setStatus(`Follow path camera generated for ${clip.name}`);
    deps.markProjectChanged(`Generated follow path camera for ${clip.name}`);
    return true;
  }

  return {
    generateFollowPathCamera,
    /** Whether the selected overlay clip holds a route the camera can follow. */
    canFollowSelection: () => isRouteClip(deps.assets, deps.getSelectedOverlayClip()),
    isRouteClip: (clip: { assetId?: unknown } | null | undefined) => isRouteClip(deps.assets, clip),
  };
}

export type FollowPathCamera = ReturnType<typeof followPathCamera>;

export interface RouteSelectionState {
  selectedItem: SelectedItem | null;
  overlayTracks: readonly TimelineTrack<OverlayClip>[];
  assets: readonly OverlayAssetRecord[];
}

/**
 * Whether the selected overlay clip holds a followable route, for the transport
 * bar. It runs on every store change, so the answer is kept per asset text.
 */
export function createRouteSelectionCheck() {
  let last: { asset: OverlayAssetRecord; text: unknown; answer: boolean } | null = null;
  return ({ selectedItem, overlayTracks, assets }: RouteSelectionState): boolean => {
    if (selectedItem?.type !== 'overlay-clip') return false;
    const clip = overlayTracks.flatMap((track) => track.clips).find((c) => c.id === selectedItem.id);
    const asset = clip ? assets.find((a) => a.id === clip.assetId) : undefined;
    if (!asset) return false;
    if (last?.asset.id === asset.id && last.text === asset.sourceText) return last.answer;
    const answer = isRouteClip([asset], clip);
    last = { asset, text: asset.sourceText, answer };
    return answer;
  };
}
