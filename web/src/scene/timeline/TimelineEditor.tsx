// The timeline editor: the time ruler and camera lane above, the overlay,
// screen, effect and audio lanes below, each with its label column, the
// playhead over both, and the window listeners that carry drags. It holds no
// editing state: every render draws the live lists it is given; only layout
// measurements and the text of a track being renamed live here.
import { memo, useCallback, useEffect, useLayoutEffect, useRef, useState, useSyncExternalStore } from 'react';
import type { CSSProperties, MouseEvent as ReactMouseEvent, PointerEvent as ReactPointerEvent } from 'react';
import type { WaveformData } from '../../kit/audio/audioRuntime';
import { Icon } from '../../kit/icon';
import type { CameraKeyframe } from '../../model/keyframes';
import { clamp, formatTimecode } from '../../model/numeric';
import { AudioWaveform } from './AudioWaveform';
import { TrackLabel } from './TrackLabel';
import './timeline.css';
import {
  buildTimelineTicks,
  INITIAL_TRACK_VIEWPORT_WIDTH,
  MIN_TRACK_VIEWPORT_WIDTH,
  TIMELINE_ROW_HEIGHTS,
  timeToPercent,
  trackWidth,
  type TimelineTick,
} from '../../model/timeline/timelineGeometry';
import type { SelectedItem, SelectedItemType, TimelineClip, TimelineTrack, TrackKind } from '../../model/timeline/timelineModel';
import { cameraHoldSegments, clipBlockStyle, markSelection, TRACK_KIND_VIEW } from './timelineView';

/** What the editor reads of a project asset (the studio's asset records carry more). */
export interface TimelineEditorAsset {
  id: string;
  duration?: unknown;
}

/** The pointer controller's handlers, as the editor hands events to them. */
export interface TimelinePointerHandlers {
  selectTimelineItem(event: MouseEvent): void;
  beginTimelinePointerDown(event: PointerEvent): void;
  scrubTimeline(event: PointerEvent): void;
  dragSelectedKeyframe(event: PointerEvent): void;
  dragSelectedClip(event: PointerEvent): void;
  endTimelineScrub(): void;
  endKeyframeDrag(): void;
  endClipDrag(): void;
}

/** The playhead time as a subscribable value, so a scrub moves the playhead without a full render. */
export interface PlayheadSource {
  subscribe(listener: () => void): () => void;
  getTime(): number;
}

type AnyClip = TimelineClip & { assetId?: unknown; offset?: unknown; role?: unknown; type?: unknown; animation?: unknown };

export interface TimelineEditorProps {
  assets: readonly TimelineEditorAsset[];
  keyframes: readonly CameraKeyframe[];
  overlayTracks: readonly TimelineTrack[];
  screenTracks: readonly TimelineTrack[];
  effectTracks: readonly TimelineTrack[];
  audioTracks: readonly TimelineTrack[];
  duration: number;
  visualDuration: number;
  timelineZoom: number;
  t: (key: string) => string;
  selectedItem: SelectedItem | null;
  isSelected(type: SelectedItemType, id: string): boolean;
  isCameraTrackSelected(): boolean;
  isAssetSourceMissing(asset: TimelineEditorAsset): boolean;
  isClipAssetSourceMissing(clip: { assetId?: unknown }): boolean;
  getAudioWaveform(assetId: string): WaveformData | undefined;
  warmAudioWaveform(asset: TimelineEditorAsset): void;
  renameTrack(kind: TrackKind, trackId: string, name: string): void;
  toggleTrackLock(kind: TrackKind, trackId: string): void;
  toggleTrackVisibility(kind: TrackKind, trackId: string): void;
  pointer: TimelinePointerHandlers;
  playhead: PlayheadSource;
}

const TRACK_GROUPS: readonly TrackKind[] = ['overlay', 'screen', 'effect', 'audio'];
const MIN_GUTTER = 7;

function rowTemplate(groups: readonly (readonly [TrackKind, readonly TimelineTrack[]])[]): string {
  return groups.flatMap(([kind, tracks]) => tracks.map(() => `${TIMELINE_ROW_HEIGHTS[kind]}px`)).join(' ');
}

const TimeRuler = memo(function TimeRuler({ ticks }: { ticks: readonly TimelineTick[] }) {
  return (
    <div className="time-ruler">
      {ticks.map((tick) => (
        <span key={tick.time} className={`time-tick ${tick.isMajor ? 'major' : 'minor'}`} style={{ left: `${tick.left}%` }}>
          <i />
          {tick.isMajor ? <em>{formatTimecode(tick.time)}</em> : null}
        </span>
      ))}
    </div>
  );
});

const TimelineGrid = memo(function TimelineGrid({ ticks }: { ticks: readonly TimelineTick[] }) {
  return (
    <div className="timeline-grid" aria-hidden="true">
      {ticks.map((tick) => (
        <span key={tick.time} className={`timeline-grid-line ${tick.isMajor ? 'major' : 'minor'}`} style={{ left: `${tick.left}%` }} />
      ))}
    </div>
  );
});

function usePlayheadPercent(playhead: PlayheadSource, visualDuration: number): [time: number, percent: number] {
  const time = useSyncExternalStore(playhead.subscribe, playhead.getTime, playhead.getTime);
  return [time, clamp(visualDuration > 0 ? time / visualDuration : 0, 0, 1) * 100];
}

function PlayheadHandle({ playhead, visualDuration, duration }: { playhead: PlayheadSource; visualDuration: number; duration: number }) {
  const [time, percent] = usePlayheadPercent(playhead, visualDuration);
  return (
    <button
      type="button"
      className="playhead-line"
      id="timelinePlayhead"
      role="slider"
      aria-label="Timeline playhead"
      aria-valuemin={0}
      aria-valuemax={Number(duration.toFixed(2))}
      aria-valuenow={Number(time.toFixed(2))}
      aria-valuetext={time.toFixed(2)}
      style={{ left: `${percent}%` }}
    />
  );
}

function PlayheadBody({ playhead, visualDuration }: { playhead: PlayheadSource; visualDuration: number }) {
  const [, percent] = usePlayheadPercent(playhead, visualDuration);
  return <span className="playhead-line-body" aria-hidden="true" style={{ left: `${percent}%` }} />;
}

interface ClipBlockProps {
  kind: TrackKind;
  id: string;
  name: string;
  start: number;
  duration: number;
  visible: boolean;
  role: unknown;
  type: unknown;
  visualDuration: number;
  active: boolean;
  locked: boolean;
  missing: boolean;
  animated: boolean;
  missingText: string;
  // Audio clips only.
  waveform?: { peaks: readonly number[] | undefined; sourceLength: number; offset: number };
}

function ClipWarning({ text }: { text: string }) {
  return (
    <span className="clip-warning" title={text} aria-label={text}>
      <Icon name="warning" />
    </span>
  );
}

// Drawn from plain values, so a render after a drag step redraws only the blocks that changed.
const ClipBlock = memo(function ClipBlock(props: ClipBlockProps) {
  const { kind, id, name, start, duration, visible, role, type, visualDuration, active, locked, missing, animated, missingText } = props;
  const view = TRACK_KIND_VIEW[kind];
  const classes = ['clip-block', view.clipClass];
  if (active) classes.push('active');
  if (locked) classes.push('is-locked');
  if (missing) classes.push('is-missing-source');
  if (animated) classes.push('is-animated');
  if (kind === 'screen' && role === 'subtitle') classes.push('subtitle-clip');
  const style = clipBlockStyle(kind, { id, trackId: '', name, start, duration, visible, role, type }, visualDuration);
  return (
    <button
      type="button"
      className={classes.join(' ')}
      {...{ [view.clipAttribute]: id }}
      title={missing ? `${name} - ${missingText}` : name}
      style={style}
    >
      <span className="clip-resize left" data-resize="start" />
      {props.waveform ? (
        <AudioWaveform
          peaks={props.waveform.peaks}
          sourceLength={props.waveform.sourceLength}
          offset={props.waveform.offset}
          duration={duration}
          sourceMissing={missing}
        />
      ) : null}
      <span className="clip-content">
        {missing ? <ClipWarning text={missingText} /> : null}
        <b>{name}</b>
      </span>
      <span className="clip-resize right" data-resize="end" />
    </button>
  );
});

function finite(value: unknown): number | undefined {
  return typeof value === 'number' && Number.isFinite(value) && value > 0 ? value : undefined;
}

export function TimelineEditor(props: TimelineEditorProps) {
  const { t, keyframes, visualDuration, timelineZoom, pointer, playhead } = props;
  const [viewportWidth, setViewportWidth] = useState(INITIAL_TRACK_VIEWPORT_WIDTH);
  const [gutter, setGutter] = useState(MIN_GUTTER);
  const upperScroll = useRef<HTMLDivElement>(null);
  const lowerScroll = useRef<HTMLDivElement>(null);
  const viewport = useRef<HTMLDivElement>(null);
  const editor = useRef<HTMLDivElement>(null);
  const mirroring = useRef(false);
  const pointerRef = useRef(pointer);
  pointerRef.current = pointer;

  const groups = TRACK_GROUPS.map((kind) => [kind, props[`${kind}Tracks`]] as const);
  const trackCounts = groups.map(([, tracks]) => tracks.length).join(',');
  const width = trackWidth(viewportWidth, timelineZoom);
  const widthPx = `${width.toFixed(2)}px`;
  const ticks = buildTimelineTicks(width, visualDuration);
  const rows = rowTemplate(groups);

  // A click may have moved the marks since the last render; they follow the selection again.
  useLayoutEffect(() => {
    if (editor.current) markSelection(editor.current, props.selectedItem);
  });

  // The viewport width follows the lower scroller's size.
  useLayoutEffect(() => {
    const scroller = lowerScroll.current;
    if (!scroller) return;
    const measure = () => setViewportWidth(Math.max(MIN_TRACK_VIEWPORT_WIDTH, scroller.clientWidth));
    measure();
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(measure);
    observer.observe(scroller);
    return () => observer.disconnect();
  }, []);

  // The vertical scroll bar's width, so the upper part lines up with the lanes.
  const measureGutter = useCallback(() => {
    const element = viewport.current;
    if (!element) return;
    setGutter(Math.max(MIN_GUTTER, Math.ceil(element.getBoundingClientRect().width - element.clientWidth)));
  }, []);
  useLayoutEffect(measureGutter, [measureGutter, trackCounts, timelineZoom]);
  useEffect(() => {
    const element = viewport.current;
    if (!element || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(measureGutter);
    observer.observe(element);
    return () => observer.disconnect();
  }, [measureGutter]);

  // Drags follow the pointer anywhere in the window.
  useEffect(() => {
    const onMove = (event: PointerEvent) => {
      const handlers = pointerRef.current;
      handlers.scrubTimeline(event);
      handlers.dragSelectedKeyframe(event);
      handlers.dragSelectedClip(event);
    };
    const onUp = () => {
      const handlers = pointerRef.current;
      handlers.endTimelineScrub();
      handlers.endKeyframeDrag();
      handlers.endClipDrag();
    };
    window.addEventListener('pointermove', onMove);
    window.addEventListener('pointerup', onUp);
    return () => {
      window.removeEventListener('pointermove', onMove);
      window.removeEventListener('pointerup', onUp);
    };
  }, []);

  // Every audio clip whose asset exists asks for its waveform after each render.
  useEffect(() => {
    const assets = new Map(props.assets.map((asset) => [asset.id, asset]));
    for (const track of props.audioTracks) {
      for (const clip of track.clips as AnyClip[]) {
        const asset = typeof clip.assetId === 'string' ? assets.get(clip.assetId) : undefined;
        if (asset) props.warmAudioWaveform(asset);
      }
    }
  });

  const mirror = (from: HTMLDivElement | null, to: HTMLDivElement | null) => {
    if (!from || !to || mirroring.current) return;
    mirroring.current = true;
    to.scrollLeft = from.scrollLeft;
    requestAnimationFrame(() => {
      mirroring.current = false;
    });
  };

  const onClick = (event: ReactMouseEvent) => pointer.selectTimelineItem(event.nativeEvent);
  const onPointerDown = (event: ReactPointerEvent) => pointer.beginTimelinePointerDown(event.nativeEvent);
  const cameraActive = props.isCameraTrackSelected();
  const missingText = t('missingSource');
  const holdText = t('cameraHold');

  const assetById = new Map(props.assets.map((asset) => [asset.id, asset]));
  const renderClip = (kind: TrackKind, track: TimelineTrack, clip: AnyClip) => {
    const view = TRACK_KIND_VIEW[kind];
    const asset = typeof clip.assetId === 'string' ? assetById.get(clip.assetId) : undefined;
    let missing = false;
    let waveform: ClipBlockProps['waveform'];
    if (kind === 'overlay') missing = props.isClipAssetSourceMissing(clip);
    if (kind === 'audio') {
      missing = asset ? props.isAssetSourceMissing(asset) : false;
      const data = asset ? props.getAudioWaveform(asset.id) : undefined;
      waveform = {
        peaks: data?.peaks,
        sourceLength: finite(data?.duration) ?? finite(asset?.duration) ?? clip.duration,
        offset: typeof clip.offset === 'number' && Number.isFinite(clip.offset) ? clip.offset : 0,
      };
    }
    const preset = (clip.animation as { preset?: unknown } | undefined)?.preset;
    return (
      <ClipBlock
        key={clip.id}
        kind={kind}
        id={clip.id}
        name={clip.name}
        start={clip.start}
        duration={clip.duration}
        visible={clip.visible}
        role={clip.role}
        type={clip.type}
        visualDuration={visualDuration}
        active={props.isSelected(view.selection, clip.id)}
        locked={track.locked}
        missing={missing}
        animated={kind === 'overlay' && typeof preset === 'string' && preset !== '' && preset !== 'none'}
        missingText={missingText}
        waveform={waveform}
      />
    );
  };

  const laneClasses = (kind: TrackKind, track: TimelineTrack) => {
    const classes = ['track-lane', TRACK_KIND_VIEW[kind].laneClass];
    if (!track.visible) classes.push('is-hidden');
    if (track.locked) classes.push('is-locked');
    return classes.join(' ');
  };

  return (
    <div
      ref={editor}
      className="timeline-editor"
      id="timelineEditor"
      style={{ '--timeline-y-gutter': `${gutter}px` } as CSSProperties}
      onClick={onClick}
      onPointerDown={onPointerDown}
    >
      <div className="timeline-fixed-labels">
        <div className="ruler-corner">{t('time')}</div>
        <button type="button" className={`track-label camera-track-label${cameraActive ? ' active' : ''}`} data-camera-track="camera">
          <b>{t('camera')}</b>
          <span>
            {keyframes.length} {t('keys')}
          </span>
        </button>
      </div>
      <div className="track-scroll timeline-fixed-scroll" ref={upperScroll} onScroll={() => mirror(upperScroll.current, lowerScroll.current)}>
        <div className="track-area timeline-fixed-track-area" style={{ width: widthPx, minWidth: widthPx }}>
          <TimeRuler ticks={ticks} />
          <PlayheadHandle playhead={playhead} visualDuration={visualDuration} duration={props.duration} />
          <div className={`track-lane camera-lane${cameraActive ? ' active' : ''}`} data-camera-track="camera">
            {cameraHoldSegments(keyframes, visualDuration).map((segment) => (
              <span
                key={segment.id}
                className="camera-hold-segment"
                title={holdText}
                style={{
                  left: `calc(${segment.left}% + var(--camera-hold-keyframe-gap))`,
                  width: `max(0px, calc(${segment.width}% - 2 * var(--camera-hold-keyframe-gap)))`,
                }}
              />
            ))}
            {keyframes.map((key) => (
              <button
                key={key.id}
                type="button"
                className={`keyframe${props.isSelected('camera-keyframe', key.id) ? ' active' : ''}`}
                data-keyframe-id={key.id}
                title={`${key.name} - ${key.time.toFixed(1)}s`}
                style={{ left: `${timeToPercent(key.time, visualDuration)}%` }}
              />
            ))}
          </div>
        </div>
      </div>
      <div className="timeline-track-viewport" ref={viewport}>
        <div className="track-label-column timeline-scroll-labels" style={{ gridTemplateRows: rows }}>
          {groups.flatMap(([kind, tracks]) =>
            tracks.map((track, index) => (
              <TrackLabel
                key={`${kind}:${track.id}`}
                kind={kind}
                track={track}
                index={index}
                active={track.clips.some((clip) => props.isSelected(TRACK_KIND_VIEW[kind].selection, clip.id))}
                t={t}
                renameTrack={props.renameTrack}
                toggleTrackLock={props.toggleTrackLock}
                toggleTrackVisibility={props.toggleTrackVisibility}
              />
            )),
          )}
        </div>
        <div className="track-scroll timeline-body-scroll" ref={lowerScroll} onScroll={() => mirror(lowerScroll.current, upperScroll.current)}>
          <div className="track-area timeline-body-track-area" style={{ width: widthPx, minWidth: widthPx, gridTemplateRows: rows }}>
            <TimelineGrid ticks={ticks} />
            <PlayheadBody playhead={playhead} visualDuration={visualDuration} />
            {groups.flatMap(([kind, tracks]) =>
              tracks.map((track) => (
                <div key={`${kind}:${track.id}`} className={laneClasses(kind, track)} {...{ [TRACK_KIND_VIEW[kind].trackAttribute]: track.id }}>
                  {(track.clips as AnyClip[]).map((clip) => renderClip(kind, track, clip))}
                </div>
              )),
            )}
          </div>
        </div>
      </div>
    </div>
  );
}
