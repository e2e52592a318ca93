// The screen layer: the on-screen elements over the globe preview at the
// playhead's time, drawn with HTML and CSS from the same records and rules as
// the export compositor, selected, moved and resized with the pointer. It keeps
// no state between gestures; every change goes through the studio commands.
import { useCallback, useEffect, useMemo, useRef } from 'react';
import type { CSSProperties, PointerEvent as ReactPointerEvent, ReactNode } from 'react';
import type { ECharts } from 'echarts';
import { getStudioCommands } from '../../kit/studio-commands';
import { useStudioSelector } from '../../kit/studio-provider';
import type { StudioState } from '../../kit/store';
import { buildChartOption } from './chartOption';
import { screenImageUrl, visibleScreenClipsAt, type ScreenAsset } from './compositor';
import { tableCellFill, tableHeaderFill, textBackgroundFill } from '../../model/screen/screenColors';
import { defaultChartStyle, defaultTableStyle, normalizeTableData, type ScreenClip, type ScreenTransform } from '../../model/screen/screenElements';
import { HANDLE_CORNERS, movedPosition, resizedTransform, type LayerRect, type ResizeCorner } from './screenLayerGestures';
import { screenTextAnimationState } from './textAnimation';
import './screenLayer.css';

const SHOWN_TYPES = new Set(['text', 'image', 'table', 'chart']);

const selectTime = (state: StudioState) => state.timeline.currentTime;
const selectTracks = (state: StudioState) => state.timeline.screenTracks;
const selectAssets = (state: StudioState) => state.library.assets;
const selectSelectedId = (state: StudioState) => (state.project.selectedItem?.type === 'screen-clip' ? state.project.selectedItem.id : null);

function boxStyle(transform: ScreenTransform, extraTransform = '', rotation = transform.rotation): CSSProperties {
  return {
    left: `${transform.x * 100}%`,
    top: `${transform.y * 100}%`,
    width: `${transform.width * 100}%`,
    height: `${transform.height * 100}%`,
    opacity: transform.opacity,
    transform: `translate(-50%, -50%)${extraTransform} rotate(${rotation}deg)`,
  };
}

function textItemStyle(clip: ScreenClip, time: number): { style: CSSProperties; text: string } {
  const textStyle = clip.textStyle;
  const state = screenTextAnimationState(clip, time);
  const { transform } = clip;
  const base = boxStyle(transform, ` translate(${state.translateX}px, ${state.translateY}px)`, transform.rotation + state.rotation);
  base.transform = `${base.transform} scale(${state.scale})`;
  base.opacity = transform.opacity * state.opacity;
  if (state.blur !== 0) base.filter = `blur(${state.blur}px)`;
  if (!textStyle) return { style: base, text: '' };
  Object.assign(base, {
    color: textStyle.color,
    fontFamily: textStyle.fontFamily,
    fontSize: `${textStyle.fontSize}px`,
    fontWeight: textStyle.fontWeight,
    textAlign: textStyle.align,
    justifyContent: textStyle.align === 'left' ? 'flex-start' : textStyle.align === 'right' ? 'flex-end' : 'center',
    background: textStyle.showBackground ? textBackgroundFill(textStyle) : 'transparent',
  } satisfies CSSProperties);
  if (textStyle.outlineWidth > 0) base.WebkitTextStroke = `${textStyle.outlineWidth}px ${textStyle.outlineColor}`;
  if (state.glow !== 0) base.textShadow = `0 0 ${10 + 18 * state.glow}px ${textStyle.color}`;
  return { style: base, text: state.text ?? textStyle.text };
}

function ScreenLayerTable({ clip }: { clip: ScreenClip }) {
  const style = clip.tableStyle ?? defaultTableStyle();
  const rows = normalizeTableData(clip.tableData);
  const columns = rows.reduce((most, row) => Math.max(most, row.length), 0);
  return (
    <table
      className="screen-table"
      style={{ fontFamily: style.fontFamily, fontSize: `${style.fontSize}px`, fontWeight: style.fontWeight, borderColor: style.borderColor }}
    >
      <tbody>
        {rows.map((row, r) => (
          <tr key={r}>
            {Array.from({ length: columns }, (_, c) => (
              <td
                key={c}
                style={{
                  background: r === 0 ? tableHeaderFill(style) : tableCellFill(style),
                  color: r === 0 ? style.headerTextColor : style.textColor,
                  borderColor: style.borderColor,
                  borderWidth: `${style.borderWidth}px`,
                }}
              >
                {row[c] ?? ''}
              </td>
            ))}
          </tr>
        ))}
      </tbody>
    </table>
  );
}

let echartsModule: Promise<typeof import('echarts')> | null = null;

function ScreenLayerChart({ clip, time }: { clip: ScreenClip; time: number }) {
  const style = clip.chartStyle ?? defaultChartStyle();
  const block = useRef<HTMLDivElement>(null);
  const chart = useRef<ECharts | null>(null);
  const size = useRef({ width: 0, height: 0 });
  const latest = useRef({ clip, time, style });
  latest.current = { clip, time, style };

  const applyOption = useCallback(() => {
    const instance = chart.current;
    if (!instance) return;
    const { clip: current, time: now, style: chartStyle } = latest.current;
    const option = buildChartOption(current.chartData, chartStyle, current.name, {
      animation: false,
      clipStart: current.start,
      clipDuration: current.duration,
      time: now,
      width: size.current.width,
      height: size.current.height,
    });
    instance.setOption(option as Parameters<ECharts['setOption']>[0], true);
    instance.resize();
  }, []);

  useEffect(() => {
    const element = block.current;
    if (!element) return;
    let disposed = false;
    echartsModule ??= import('echarts');
    void echartsModule.then((echarts) => {
      if (disposed) return;
      chart.current = echarts.init(element, undefined, { renderer: 'canvas' });
      applyOption();
    });
    const observer = new ResizeObserver(([entry]) => {
      const width = Math.round(entry.contentRect.width);
      const height = Math.round(entry.contentRect.height);
      if (width === size.current.width && height === size.current.height) return;
      size.current = { width, height };
      applyOption();
    });
    observer.observe(element);
    return () => {
      disposed = true;
      observer.disconnect();
      chart.current?.dispose();
      chart.current = null;
    };
  }, [applyOption]);

  useEffect(applyOption, [applyOption, clip.chartData, style, time, clip.start, clip.duration]);

  return <div ref={block} className={`screen-chart screen-chart-${style.chartType ?? 'bar'}`} />;
}

interface Gesture {
  pointerId: number;
  clipId: string;
  name: string;
  last: Partial<ScreenTransform>;
}

export function ScreenLayer() {
  const time = useStudioSelector(selectTime);
  const tracks = useStudioSelector(selectTracks);
  const assets = useStudioSelector(selectAssets);
  const selectedId = useStudioSelector(selectSelectedId);
  const layer = useRef<HTMLDivElement>(null);
  const gesture = useRef<Gesture | null>(null);
  const clips = useMemo(() => visibleScreenClipsAt(tracks, time), [tracks, time]);

  const begin = (event: ReactPointerEvent, clip: ScreenClip, update: (pointer: { x: number; y: number }, rect: LayerRect) => Partial<ScreenTransform>) => {
    const element = layer.current;
    if (!element || event.button !== 0) return;
    event.preventDefault();
    event.stopPropagation();
    getStudioCommands().selectScreenClip(clip.id);
    const bounds = element.getBoundingClientRect();
    const rect: LayerRect = { left: bounds.left, top: bounds.top, width: bounds.width || 1, height: bounds.height || 1 };
    const target = event.currentTarget as HTMLElement;
    target.setPointerCapture?.(event.pointerId);
    const current: Gesture = { pointerId: event.pointerId, clipId: clip.id, name: clip.name, last: { x: clip.transform.x, y: clip.transform.y } };
    gesture.current = current;
    const move = (moveEvent: PointerEvent) => {
      if (moveEvent.pointerId !== current.pointerId) return;
      current.last = update({ x: moveEvent.clientX, y: moveEvent.clientY }, rect);
      getStudioCommands().updateScreenClipTransform(current.clipId, current.last, false);
    };
    const release = (upEvent: PointerEvent) => {
      if (upEvent.pointerId !== current.pointerId) return;
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', release);
      window.removeEventListener('pointercancel', release);
      gesture.current = null;
      getStudioCommands().updateScreenClipTransform(current.clipId, current.last, true);
    };
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', release);
    window.addEventListener('pointercancel', release);
    return current;
  };

  // The clip record is edited in place while the gesture runs: every step
  // starts from the transform taken at pointer-down.
  const startMove = (event: ReactPointerEvent, clip: ScreenClip) => {
    const start = { x: event.clientX, y: event.clientY };
    const from = { ...clip.transform };
    begin(event, clip, (pointer, rect) => movedPosition(from, start, pointer, rect));
  };

  const startResize = (event: ReactPointerEvent, clip: ScreenClip, corner: ResizeCorner) => {
    const from = { ...clip.transform };
    const started = begin(event, clip, (pointer, rect) => resizedTransform({ corner, transform: from, type: clip.type, rect }, pointer));
    if (started) started.last = { ...from };
  };

  return (
    <div ref={layer} className="screen-overlay-layer">
      {clips.map((clip) => {
        if (!SHOWN_TYPES.has(clip.type)) return null;
        const classes = ['screen-overlay-item', `screen-overlay-${clip.type}`];
        if (clip.role === 'subtitle') classes.push('is-subtitle');
        if (clip.id === selectedId) classes.push('active');
        let style: CSSProperties;
        let content: ReactNode = null;
        if (clip.type === 'text') {
          const text = textItemStyle(clip, time);
          style = text.style;
          content = <span className="screen-overlay-text-content">{text.text}</span>;
        } else {
          style = boxStyle(clip.transform);
          if (clip.type === 'image') {
            const asset = assets.find((candidate) => candidate.id === clip.imageStyle?.assetId) as ScreenAsset | undefined;
            const url = screenImageUrl(asset);
            content = url ? <img src={url} alt="" draggable={false} /> : null;
          } else if (clip.type === 'table') {
            content = <ScreenLayerTable clip={clip} />;
          } else {
            content = <ScreenLayerChart clip={clip} time={time} />;
          }
        }
        return (
          <button
            key={clip.id}
            type="button"
            className={classes.join(' ')}
            style={style}
            title={clip.name}
            data-clip-id={clip.id}
            onPointerDown={(event) => startMove(event, clip)}
          >
            {content}
            {clip.id === selectedId &&
              (Object.keys(HANDLE_CORNERS) as (keyof typeof HANDLE_CORNERS)[]).map((handle) => (
                <span
                  key={handle}
                  className={`screen-resize-handle ${handle}`}
                  onPointerDown={(event) => startResize(event, clip, HANDLE_CORNERS[handle])}
                />
              ))}
          </button>
        );
      })}
    </div>
  );
}
