// Renaming, hiding and locking tracks. Each is allowed on a locked track; a
// kind and id that match no track are ignored.
import type { TimelineTrack } from '../../model/timeline/timelineModel';
import { tracksByKind, type TrackKind, type TrackLists } from './trackKinds';

export interface TrackStateDeps extends TrackLists {
  getCurrentTimelineTime(): number;
  renderTimeline(): void;
  renderInspector(): void;
  updateOverlayVisibility(time: number): void;
  updateSceneEffects(time: number): void;
  syncPreviewAudioAtTime(time: number): void;
  markProjectChanged(label: string): void;
  setStatus(text: string): void;
}

export function trackStateOperations(deps: TrackStateDeps) {
  const tracks = tracksByKind(deps);
  const findTrack = (kind: TrackKind, trackId: string) => {
    // The kind may come from a command's arguments: an unknown one names no list.
    const list: readonly TimelineTrack[] = Object.hasOwn(tracks, kind) ? tracks[kind] : [];
    return list.find((track) => track.id === trackId);
  };
  const finish = (text: string, label: string = text) => {
    deps.setStatus(text);
    deps.markProjectChanged(label);
  };

  return {
    toggleTrackVisibility(kind: TrackKind, trackId: string): void {
      const track = findTrack(kind, trackId);
      if (!track) return;
      track.visible = !track.visible;
      deps.renderTimeline();
      const time = deps.getCurrentTimelineTime();
      if (kind === 'overlay') deps.updateOverlayVisibility(time);
      else if (kind === 'effect') deps.updateSceneEffects(time);
      else if (kind === 'audio') deps.syncPreviewAudioAtTime(time);
      finish(`${track.name} ${track.visible ? 'shown' : 'hidden'}`);
    },

    toggleTrackLock(kind: TrackKind, trackId: string): void {
      const track = findTrack(kind, trackId);
      if (!track) return;
      track.locked = !track.locked;
      deps.renderTimeline();
      deps.renderInspector();
      finish(`${track.name} ${track.locked ? 'locked' : 'unlocked'}`);
    },

    renameTrack(kind: TrackKind, trackId: string, name: string): void {
      const track = findTrack(kind, trackId);
      const next = typeof name === 'string' ? name.trim() : '';
      if (!track || !next || next === track.name) return;
      const old = track.name;
      track.name = next;
      deps.renderTimeline();
      finish(`Renamed ${old} to ${next}`, `Renamed ${old}`);
    },
  };
}

export type TrackStateOperations = ReturnType<typeof trackStateOperations>;
