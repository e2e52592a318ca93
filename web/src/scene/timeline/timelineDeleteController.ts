// Removing clips from the timeline, one operation per kind. A locked track
// refuses and shows the clip instead; otherwise the neighbour that takes the
// clip's place (or the first keyframe) becomes the selection.
import { isTypingTarget } from '../../dom/typingTarget';
import type { CameraKeyframe } from '../../model/keyframes';
import type { ResolvedSelection, SelectedItem } from '../../model/timeline/timelineModel';
import { SELECTION_TYPE_OF, trackHoldingClip, tracksByKind, type TrackKind, type TrackLists } from './trackKinds';

export interface TimelineDeleteDeps extends TrackLists {
  keyframes: readonly CameraKeyframe[];
  /** The resolved selection (the timeline model's). */
  getSelection(): ResolvedSelection | null;
  deleteSelectedKeyframe(): void;
  /** The focused element, when the key press should leave a text field alone. */
  getActiveElement?(): Element | null;
  getCurrentTimelineTime(): number;
  setSelectedItem(item: SelectedItem | null): void;
  renderTimeline(): void;
  renderInspector(): void;
  removeOverlayEntities(clipId: string): void;
  updateOverlayVisibility(time: number): void;
  updateSceneEffects(time: number): void;
  refreshExportSummary(): void;
  stopPreviewAudioClip(clipId: string): void;
  markProjectChanged(label: string): void;
  setStatus(text: string): void;
}

export function timelineDeleteController(deps: TimelineDeleteDeps) {
  const tracks = tracksByKind(deps);

  function deleteClip(kind: TrackKind, clipId: string): void {
    const track = trackHoldingClip(tracks, kind, clipId);
    if (!track) return;
    if (track.locked) {
      deps.setSelectedItem({ type: SELECTION_TYPE_OF[kind], id: clipId });
      deps.renderTimeline();
      deps.renderInspector();
      deps.setStatus(`${track.name} is locked`);
      return;
    }
    if (kind === 'audio') deps.stopPreviewAudioClip(clipId);
    const index = track.clips.findIndex((clip) => clip.id === clipId);
    const [removed] = track.clips.splice(index, 1);
    if (kind === 'overlay') deps.removeOverlayEntities(clipId);
    const neighbour = track.clips[index];
    const firstKey = deps.keyframes[0];
    deps.setSelectedItem(
      neighbour
        ? { type: SELECTION_TYPE_OF[kind], id: neighbour.id }
        : firstKey
          ? { type: 'camera-keyframe', id: firstKey.id }
          : null,
    );
    deps.renderTimeline();
    deps.renderInspector();
    const time = deps.getCurrentTimelineTime();
    if (kind === 'overlay') deps.updateOverlayVisibility(time);
    else if (kind === 'effect') deps.updateSceneEffects(time);
    else deps.refreshExportSummary();
    deps.setStatus(`Deleted ${removed.name}`);
    deps.markProjectChanged(`Deleted ${removed.name}`);
  }

  /** Delete or Backspace removes the selected item, unless a text field has the key. */
  function deleteSelectedTimelineItem(event: KeyboardEvent): void {
    if (event.key !== 'Delete' && event.key !== 'Backspace') return;
    if (isTypingTarget(event.target) || isTypingTarget(deps.getActiveElement?.())) return;
    const selection = deps.getSelection();
    if (!selection) return;
    event.preventDefault();
    const kind: TrackKind | 'camera' = selection.kind === 'clip' ? 'overlay' : selection.kind;
    if (kind === 'camera') deps.deleteSelectedKeyframe();
    else deleteClip(kind, selection.item.id);
  }

  return {
    deleteSelectedTimelineItem,
    deleteOverlayClip: (id: string) => deleteClip('overlay', id),
    deleteScreenClip: (id: string) => deleteClip('screen', id),
    deleteEffectClip: (id: string) => deleteClip('effect', id),
    deleteAudioClip: (id: string) => deleteClip('audio', id),
  };
}

export type TimelineDeleteController = ReturnType<typeof timelineDeleteController>;
