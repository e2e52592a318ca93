// The render controller: draws the timeline editor into the slot "timeline"
// and the zoom buttons into "timelineZoomControls" from the live editing
// lists whenever a controller asks. The shell hands in the mount operations
// (timelineIslands), which draw synchronously, so the scene builds without React.
import type { CameraKeyframe } from '../../model/keyframes';
import type { TimelineEditorProps, TimelinePointerHandlers } from './TimelineEditor';
import type { TimelineZoomControlsProps } from './TimelineZoomControls';
import { getTimelineVisualDuration, type SelectedItem } from '../../model/timeline/timelineModel';

export const TIMELINE_SLOT = 'timeline';
export const TIMELINE_ZOOM_SLOT = 'timelineZoomControls';

/** What the editor is handed unchanged on every render. */
type PassedThrough =
  | 'assets'
  | 'keyframes'
  | 'overlayTracks'
  | 'screenTracks'
  | 'effectTracks'
  | 'audioTracks'
  | 't'
  | 'isSelected'
  | 'isCameraTrackSelected'
  | 'isAssetSourceMissing'
  | 'isClipAssetSourceMissing'
  | 'getAudioWaveform'
  | 'warmAudioWaveform'
  | 'renameTrack'
  | 'toggleTrackLock'
  | 'toggleTrackVisibility'
  | 'pointer'
  | 'playhead';

export interface TimelineRenderDeps extends Pick<TimelineEditorProps, PassedThrough> {
  keyframes: CameraKeyframe[];
  getSurfaceSlot(name: string): Element | null;
  sortKeyframes(): void;
  getTimelineDuration(): number;
  getTimelineZoom(): number;
  getSelectedItem(): SelectedItem | null;
  zoomIn(): void;
  zoomOut(): void;
  syncCameraPathPreview(): void;
  /** Draw the islands into their slots before returning. */
  mountTimelineEditor(slot: Element, props: TimelineEditorProps): void;
  mountTimelineZoomControls(slot: Element, props: TimelineZoomControlsProps): void;
}

/** Handlers that reach the pointer controller only when called (it is created after the renderer). */
export function lateBoundPointerHandlers(get: () => TimelinePointerHandlers): TimelinePointerHandlers {
  return {
    selectTimelineItem: (event) => get().selectTimelineItem(event),
    beginTimelinePointerDown: (event) => get().beginTimelinePointerDown(event),
    scrubTimeline: (event) => get().scrubTimeline(event),
    dragSelectedKeyframe: (event) => get().dragSelectedKeyframe(event),
    dragSelectedClip: (event) => get().dragSelectedClip(event),
    endTimelineScrub: () => get().endTimelineScrub(),
    endKeyframeDrag: () => get().endKeyframeDrag(),
    endClipDrag: () => get().endClipDrag(),
  };
}

export function timelineRender(deps: TimelineRenderDeps) {
  function renderTimeline(): void {
    const slot = deps.getSurfaceSlot(TIMELINE_SLOT);
    if (!slot) return;
    deps.sortKeyframes();
    const duration = deps.getTimelineDuration();
    const visualDuration = getTimelineVisualDuration(duration);
    const zoom = deps.getTimelineZoom();
    // Drawn at once, so that the pointer controller and the zoom read the new layout.
    deps.mountTimelineEditor(slot, {
        assets: deps.assets,
        keyframes: deps.keyframes,
        overlayTracks: deps.overlayTracks,
        screenTracks: deps.screenTracks,
        effectTracks: deps.effectTracks,
        audioTracks: deps.audioTracks,
        duration,
        visualDuration,
        timelineZoom: zoom,
        t: deps.t,
        selectedItem: deps.getSelectedItem(),
        isSelected: deps.isSelected,
        isCameraTrackSelected: deps.isCameraTrackSelected,
        isAssetSourceMissing: deps.isAssetSourceMissing,
        isClipAssetSourceMissing: deps.isClipAssetSourceMissing,
        getAudioWaveform: deps.getAudioWaveform,
        warmAudioWaveform: deps.warmAudioWaveform,
        renameTrack: deps.renameTrack,
        toggleTrackLock: deps.toggleTrackLock,
        toggleTrackVisibility: deps.toggleTrackVisibility,
        pointer: deps.pointer,
        playhead: deps.playhead,
    });
    const zoomSlot = deps.getSurfaceSlot(TIMELINE_ZOOM_SLOT);
    if (zoomSlot) {
      deps.mountTimelineZoomControls(zoomSlot, {
        zoom,
        groupLabel: deps.t('timelineZoom'),
        zoomInLabel: deps.t('zoomInTimeline'),
        zoomOutLabel: deps.t('zoomOutTimeline'),
        zoomIn: deps.zoomIn,
        zoomOut: deps.zoomOut,
      });
    }
    deps.syncCameraPathPreview();
  }

  return {
    renderTimeline,
    getTimelineVisualDuration: (duration: number = deps.getTimelineDuration()) => getTimelineVisualDuration(duration),
    /** Nothing to refresh: the timeline draws the duration on every render. */
    refreshDurationReadouts: (): void => undefined,
    syncTimelineZoomLabel: (): void => undefined,
  };
}

export type TimelineRender = ReturnType<typeof timelineRender>;
