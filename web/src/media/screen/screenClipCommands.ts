// The studio commands of the on-screen elements: selecting a screen clip from
// the preview, moving or resizing it with the pointer (one history entry per
// gesture, at its end) and importing parsed subtitle cues.
import type { SelectedItem } from '../../model/timeline/timelineModel';
import { isScreenClip, type ScreenClip, type ScreenTransform } from '../../model/screen/screenElements';
import type { SubtitleCue } from '../../model/screen/subtitleCues';

export interface ScreenClipCommandDeps {
  /** The editing list of screen tracks; a clip without a transform is no on-screen element. */
  screenTracks: readonly { clips: readonly object[] }[];
  setSelectedItem(item: SelectedItem): void;
  renderTimeline(): void;
  renderInspector(): void;
  /** Pushes a copy of the screen tracks to the store, which redraws the screen layer. */
  syncScreenTracks(): void;
  /** Records a history entry with the label and marks the project changed. */
  markProjectChanged(label: string): void;
  getBaseDuration(): number;
  applyProjectDurationSeconds(seconds: number): void;
  addSubtitleClips(cues: SubtitleCue[]): unknown;
}

export function screenClipCommands(deps: ScreenClipCommandDeps) {
  const findClip = (id: string): ScreenClip | undefined => {
    for (const track of deps.screenTracks) {
      for (const clip of track.clips) if (isScreenClip(clip) && clip.id === id) return clip;
    }
    return undefined;
  };

  return {
    selectScreenClip(id: string) {
      deps.setSelectedItem({ type: 'screen-clip', id });
      deps.renderTimeline();
      deps.renderInspector();
    },

    /** Moves during a gesture refresh only the store's copy; the commit at its end records it. */
    updateScreenClipTransform(id: string, patch: Partial<ScreenTransform>, commit = false) {
      const clip = findClip(id);
      if (!clip) return;
      clip.transform = { ...clip.transform, ...patch };
      deps.syncScreenTracks();
      if (!commit) return;
      deps.renderInspector();
      deps.markProjectChanged(`Moved ${clip.name}`);
    },

    /** Lengthens the project to the last cue's end (rounded up to 0.1 s, never shortened), then adds the cues. */
    importSubtitleCues(cues: SubtitleCue[]) {
      const end = cues.reduce((latest, cue) => Math.max(latest, cue.start + cue.duration), 0);
      if (end > deps.getBaseDuration()) deps.applyProjectDurationSeconds(Math.ceil(Math.round(end * 1e6) / 1e5) / 10);
      deps.addSubtitleClips(cues);
    },
  };
}

export type ScreenClipCommands = ReturnType<typeof screenClipCommands>;
