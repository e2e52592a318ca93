// Pointer editing on the timeline: clicks select keyframes, the camera track
// and clips; a press starts a keyframe drag, a clip drag (move, or trim at
// either end) or a scrub of the playhead; window moves carry the gesture and
// the release ends it. Each drag that moved is one history step. The track
// operations (rename, hide, lock) are offered alongside.
import type * as CesiumTypes from 'cesium';
import type { CameraKeyframe } from '../../model/keyframes';
import { formatTimecode, roundToTenth } from '../../model/numeric';
import { fitsOnTrack, nearestGapStart, pointerToTime } from '../../model/timeline/timelineGeometry';
import { TIMELINE_VISUAL_MARGIN, type SelectedItem, type TimelineClip, type TimelineTrack } from '../../model/timeline/timelineModel';
import { CLIP_ATTRIBUTE_ORDER, cssEscape, markSelection, TRACK_KIND_VIEW } from './timelineView';
import { SELECTION_TYPE_OF, sortClipsByStart, tracksByKind, type TrackKind } from './trackKinds';
import { trackStateOperations, type TrackStateDeps } from './trackStateOperations';

/** Seconds of the camera's flight to a clicked keyframe. */
export const KEYFRAME_FLIGHT_SECONDS = 1.2;

export interface TimelineInteractionsDeps extends TrackStateDeps {
  keyframes: CameraKeyframe[];
  getSelectedItem(): SelectedItem | null;
  setSelectedItem(item: SelectedItem | null): void;
  getTimelineDuration(): number;
  sortKeyframes(): void;
  snapClipMoveStart(clip: TimelineClip, proposed: number, duration: number, projectDuration: number): number;
  snapClipStartTrim(clip: TimelineClip, proposed: number, end: number, projectDuration: number): number;
  snapClipEndTrim(clip: TimelineClip, proposed: number, projectDuration: number): number;
  applyCameraKeyframe(key: CameraKeyframe, seconds: number): void;
  updateTimelinePlayhead(time: number): void;
  /** Moves the playhead and the camera; `sort` false leaves the keyframe order alone. */
  setCameraAtTime(time: number, sort?: boolean): void;
  selectOverlayClipIdFromScenePosition(position: CesiumTypes.Cartesian2): string | null | undefined;
  refreshExportSummary(): void;
  document?: Document;
  requestAnimationFrame?(callback: () => void): unknown;
}

type DragMode = 'move' | 'trim-start' | 'trim-end';

interface ClipDrag {
  clipId: string;
  kind: TrackKind;
  mode: DragMode;
  x0: number;
  start0: number;
  duration0: number;
  /** The project duration when the drag began. */
  duration: number;
  moved: boolean;
}

interface Scrub {
  rect: { left: number; width: number };
  visualDuration: number;
  pending: number;
  scheduled: boolean;
}

const CLIP_SELECTOR = CLIP_ATTRIBUTE_ORDER.map((kind) => `[${TRACK_KIND_VIEW[kind].clipAttribute}]`).join(',');

function elementOf(event: Event): Element | null {
  const target = event.target;
  return target && typeof (target as Element).closest === 'function' ? (target as Element) : null;
}

function capturePointer(element: Element | null, event: PointerEvent): void {
  try {
    element?.setPointerCapture?.(event.pointerId);
  } catch {
    // A synthetic or already-ended pointer cannot be captured; the window still sees its moves.
  }
}

export function timelineInteractions(deps: TimelineInteractionsDeps) {
  const doc = deps.document ?? document;
  const nextFrame = deps.requestAnimationFrame ?? ((callback: () => void) => requestAnimationFrame(callback));
  const tracks = tracksByKind(deps);
  const trackOperations = trackStateOperations(deps);

  let scrub: Scrub | null = null;
  let keyframeDrag: { id: string; moved: boolean } | null = null;
  let clipDrag: ClipDrag | null = null;
  let swallowKeyframeClick = false;
  let swallowClipClick = false;

  const isExporting = () => doc.body?.classList.contains('is-exporting') ?? false;
  const trackArea = () => doc.querySelector('.track-area');
  const areaRect = (area: Element) => {
    const rect = area.getBoundingClientRect();
    return { left: rect.left, width: Math.max(1, area.scrollWidth || rect.width) };
  };
  const playheadTime = () => deps.getCurrentTimelineTime();
  const listOf = (kind: TrackKind): TimelineTrack[] => tracks[kind];
  const trackOfClip = (kind: TrackKind, clipId: string) => listOf(kind).find((track) => track.clips.some((clip) => clip.id === clipId));
  const clipOf = (kind: TrackKind, clipId: string) => trackOfClip(kind, clipId)?.clips.find((clip) => clip.id === clipId);
  const updateSceneAtPlayhead = () => {
    const time = playheadTime();
    deps.updateOverlayVisibility(time);
    deps.updateSceneEffects(time);
    deps.syncPreviewAudioAtTime(time);
  };

  /** The kind and id of the clip block an element lies in. */
  function clipTarget(element: Element): { kind: TrackKind; id: string; block: Element } | null {
    const block = element.closest(CLIP_SELECTOR);
    if (!block) return null;
    for (const kind of CLIP_ATTRIBUTE_ORDER) {
      const id = block.getAttribute(TRACK_KIND_VIEW[kind].clipAttribute);
      if (id !== null) return { kind, id, block };
    }
    return null;
  }

  function syncTimelineSelectionUi(): void {
    markSelection(doc, deps.getSelectedItem());
  }

  function selectClip(kind: TrackKind, id: string): void {
    deps.setSelectedItem({ type: SELECTION_TYPE_OF[kind], id });
    syncTimelineSelectionUi();
    deps.renderInspector();
  }

  function selectTimelineItem(event: MouseEvent): void {
    if (swallowKeyframeClick) {
      swallowKeyframeClick = false;
      return;
    }
    if (swallowClipClick) {
      swallowClipClick = false;
      return;
    }
    const element = elementOf(event);
    if (!element || element.closest('.track-control')) return;
    const keyElement = element.closest('[data-keyframe-id]');
    if (keyElement) {
      const key = deps.keyframes.find((candidate) => candidate.id === keyElement.getAttribute('data-keyframe-id'));
      if (!key) return;
      deps.setSelectedItem({ type: 'camera-keyframe', id: key.id });
      deps.applyCameraKeyframe(key, KEYFRAME_FLIGHT_SECONDS);
      deps.renderTimeline();
      deps.renderInspector();
      return;
    }
    if (element.closest('[data-camera-track]')) {
      deps.setSelectedItem({ type: 'camera-track', id: 'camera' });
      syncTimelineSelectionUi();
      deps.renderInspector();
      deps.setStatus('Camera track selected');
      return;
    }
    const clip = clipTarget(element);
    if (clip) selectClip(clip.kind, clip.id);
  }

  // Scrubbing: the playhead follows every move, the camera at most once a frame.
  function scrubTo(x: number): void {
    if (!scrub) return;
    const time = pointerToTime(x, scrub.rect, scrub.visualDuration, deps.getTimelineDuration());
    deps.updateTimelinePlayhead(time);
    scrub.pending = time;
    if (scrub.scheduled) return;
    scrub.scheduled = true;
    const current = scrub;
    nextFrame(() => {
      current.scheduled = false;
      deps.setCameraAtTime(current.pending, false);
      deps.setStatus(`Previewing ${formatTimecode(current.pending)}`);
    });
  }

  function beginScrub(event: PointerEvent, element: Element): void {
    if (isExporting() || keyframeDrag || clipDrag) return;
    const button = element.closest('button');
    if (button && button.id !== 'timelinePlayhead') return;
    const area = trackArea();
    if (!area) return;
    scrub = { rect: areaRect(area), visualDuration: deps.getTimelineDuration() + TIMELINE_VISUAL_MARGIN, pending: 0, scheduled: false };
    capturePointer(element, event);
    scrubTo(event.clientX);
  }

  function beginKeyframeDrag(event: PointerEvent, keyElement: Element): void {
    if (isExporting()) return;
    const id = keyElement.getAttribute('data-keyframe-id') ?? '';
    event.preventDefault();
    event.stopPropagation();
    keyframeDrag = { id, moved: false };
    deps.setSelectedItem({ type: 'camera-keyframe', id });
    capturePointer(keyElement, event);
    syncTimelineSelectionUi();
    deps.renderInspector();
  }

  function beginClipDrag(event: PointerEvent, element: Element, target: { kind: TrackKind; id: string; block: Element }): void {
    if (isExporting()) return;
    const track = trackOfClip(target.kind, target.id);
    const clip = track?.clips.find((candidate) => candidate.id === target.id);
    if (!track || !clip) return;
    event.preventDefault();
    event.stopPropagation();
    if (track.locked) {
      selectClip(target.kind, clip.id);
      deps.setStatus(`${track.name} is locked`);
      return;
    }
    const handle = element.closest('[data-resize]')?.getAttribute('data-resize');
    clipDrag = {
      clipId: clip.id,
      kind: target.kind,
      mode: handle === 'start' ? 'trim-start' : handle === 'end' ? 'trim-end' : 'move',
      x0: event.clientX,
      start0: clip.start,
      duration0: clip.duration,
      duration: deps.getTimelineDuration(),
      moved: false,
    };
    deps.setSelectedItem({ type: SELECTION_TYPE_OF[target.kind], id: clip.id });
    capturePointer(target.block, event);
    syncTimelineSelectionUi();
    deps.renderInspector();
  }

  function beginTimelinePointerDown(event: PointerEvent): void {
    const element = elementOf(event);
    if (!element) return;
    const keyElement = element.closest('[data-keyframe-id]');
    if (keyElement) return beginKeyframeDrag(event, keyElement);
    const clip = clipTarget(element);
    if (clip) return beginClipDrag(event, element, clip);
    beginScrub(event, element);
  }

  function scrubTimeline(event: PointerEvent): void {
    if (!scrub || keyframeDrag || clipDrag) return;
    scrubTo(event.clientX);
  }

  function endTimelineScrub(): void {
    scrub = null;
  }

  function dragSelectedKeyframe(event: PointerEvent): void {
    if (!keyframeDrag) return;
    const drag = keyframeDrag;
    const key = deps.keyframes.find((candidate) => candidate.id === drag.id);
    const area = trackArea();
    if (!key || !area) return;
    const duration = deps.getTimelineDuration();
    key.time = roundToTenth(pointerToTime(event.clientX, areaRect(area), duration + TIMELINE_VISUAL_MARGIN, duration));
    drag.moved = true;
    swallowKeyframeClick = true;
    deps.sortKeyframes();
    deps.renderTimeline();
    deps.renderInspector();
    deps.setCameraAtTime(key.time);
    deps.setStatus(`Moved ${key.name} to ${formatTimecode(key.time)}`);
  }

  function endKeyframeDrag(): void {
    const drag = keyframeDrag;
    keyframeDrag = null;
    if (!drag?.moved) return;
    deps.refreshExportSummary();
    deps.markProjectChanged('Keyframe timing changed');
    releaseClickSwallowing();
  }

  /** The lane under the pointer among the kind's lanes, else the one whose centre is nearest. */
  function laneTrackAt(kind: 'overlay' | 'screen', y: number): TimelineTrack | undefined {
    const view = TRACK_KIND_VIEW[kind];
    let nearest: { id: string | null; distance: number } | null = null;
    for (const lane of doc.querySelectorAll(`.${view.laneClass}[${view.trackAttribute}]`)) {
      const rect = lane.getBoundingClientRect();
      const id = lane.getAttribute(view.trackAttribute);
      if (y >= rect.top && y <= rect.bottom) {
        nearest = { id, distance: 0 };
        break;
      }
      const distance = Math.abs(y - (rect.top + rect.height / 2));
      if (!nearest || distance < nearest.distance) nearest = { id, distance };
    }
    return nearest ? listOf(kind).find((track) => track.id === nearest.id) : undefined;
  }

  /**
   * Moves an overlay or screen clip to the lane under the pointer when that
   * lane has room; the start it gets there, and the track it joined (null when
   * it stays on its own).
   */
  function changeLane(kind: 'overlay' | 'screen', clip: TimelineClip, q: number, duration: number, y: number) {
    const stay = { start: q, joined: null as TimelineTrack | null };
    const target = laneTrackAt(kind, y);
    if (!target || target.locked) return stay;
    const start = nearestGapStart(target.clips, clip.id, q, duration, deps.getTimelineDuration()) ?? q;
    if (!fitsOnTrack(target, start, duration, clip.id)) return stay;
    if (target.id === clip.trackId) return { start, joined: null };
    const current = listOf(kind).find((track) => track.id === clip.trackId);
    const index = current?.clips.indexOf(clip) ?? -1;
    if (!current || index < 0) return { start, joined: null };
    current.clips.splice(index, 1);
    clip.trackId = target.id;
    target.clips.push(clip);
    return { start, joined: target };
  }

  function dragSelectedClip(event: PointerEvent): void {
    if (!clipDrag) return;
    const drag = clipDrag;
    const track = trackOfClip(drag.kind, drag.clipId);
    const clip = track?.clips.find((candidate) => candidate.id === drag.clipId);
    const area = trackArea();
    if (!track || !clip || !area) return;
    if (track.locked) {
      clipDrag = null;
      deps.setStatus('Track is locked');
      return;
    }
    const dt = ((event.clientX - drag.x0) / areaRect(area).width) * (drag.duration + TIMELINE_VISUAL_MARGIN);
    if (drag.mode === 'move') {
      const q = deps.snapClipMoveStart(clip, drag.start0 + dt, drag.duration0, drag.duration);
      const lane =
        drag.kind === 'overlay' || drag.kind === 'screen'
          ? changeLane(drag.kind, clip, q, drag.duration0, event.clientY)
          : { start: q, joined: null };
      clip.start = roundToTenth(lane.start);
      clip.duration = roundToTenth(drag.duration0);
      // The new track's list is sorted once the clip has its start there.
      if (lane.joined) sortClipsByStart(lane.joined.clips);
    } else if (drag.mode === 'trim-start') {
      const end = drag.start0 + drag.duration0;
      clip.start = roundToTenth(deps.snapClipStartTrim(clip, drag.start0 + dt, end, drag.duration));
      clip.duration = roundToTenth(end - clip.start);
    } else {
      clip.duration = roundToTenth(deps.snapClipEndTrim(clip, drag.start0 + drag.duration0 + dt, drag.duration) - clip.start);
    }
    drag.moved = true;
    swallowClipClick = true;
    deps.renderTimeline();
    deps.renderInspector();
    updateSceneAtPlayhead();
    deps.setStatus(`${clip.name} ${formatTimecode(clip.start)} - ${formatTimecode(clip.start + clip.duration)}`);
  }

  function endClipDrag(): void {
    const drag = clipDrag;
    clipDrag = null;
    if (!drag?.moved) return;
    deps.renderTimeline();
    deps.renderInspector();
    updateSceneAtPlayhead();
    deps.markProjectChanged('Clip timing changed');
    releaseClickSwallowing();
  }

  // The click that ends a drag comes right after the release; a release
  // outside the editor has no such click, and the next real click must count.
  function releaseClickSwallowing(): void {
    setTimeout(() => {
      swallowKeyframeClick = false;
      swallowClipClick = false;
    }, 0);
  }

  function selectOverlayClipFromScene(position: CesiumTypes.Cartesian2): void {
    const id = deps.selectOverlayClipIdFromScenePosition(position);
    const clip = id ? clipOf('overlay', id) : undefined;
    if (!clip) return;
    selectClip('overlay', clip.id);
    nextFrame(() => {
      doc
        .querySelector(`[${TRACK_KIND_VIEW.overlay.clipAttribute}="${cssEscape(clip.id)}"]`)
        ?.scrollIntoView?.({ block: 'nearest', inline: 'nearest' });
    });
    deps.setStatus(`Selected ${clip.name}`);
  }

  return {
    ...trackOperations,
    selectTimelineItem,
    beginTimelinePointerDown,
    scrubTimeline,
    dragSelectedKeyframe,
    dragSelectedClip,
    endTimelineScrub,
    endKeyframeDrag,
    endClipDrag,
    selectOverlayClipFromScene,
    syncTimelineSelectionUi,
  };
}

export type TimelineInteractions = ReturnType<typeof timelineInteractions>;
