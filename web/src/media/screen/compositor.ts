// Draws the on-screen elements visible at a time into a 2-D canvas: texts and
// subtitles with their animations, images, tables and charts (charts through
// an off-screen ECharts instance, pasted as images). Used for export frames
// and the project thumbnail.
import { assetFileAddress } from '../../model/assetAddress';
import { studioActions } from '../../kit/store';
import type { TimelineTrack } from '../../model/timeline/timelineModel';
import { buildChartOption, animatedChartData } from './chartOption';
import { clampNumber, tableCellFill, tableHeaderFill, textBackgroundFill } from '../../model/screen/screenColors';
import { chartDataOrSample, normalizeTableData, type ScreenChartStyle, type ScreenClip } from '../../model/screen/screenElements';
import { screenTextAnimationState } from './textAnimation';

export interface ScreenAsset {
  id: string;
  kind?: string;
  name?: string;
  sourcePath?: string | null;
  sourceDataUrl?: string | null;
}

type Ctx = CanvasRenderingContext2D;
const DEG = Math.PI / 180;

export function visibleScreenClipsAt<C extends ScreenClip>(tracks: readonly TimelineTrack<C>[], t: number): C[] {
  const visible: C[] = [];
  for (const track of tracks) {
    if (!track.visible) continue;
    for (const clip of track.clips) if (clip.visible && clip.start <= t && t <= clip.start + clip.duration) visible.push(clip);
  }
  return visible;
}

export function wrapScreenText(text: string, maxWidth: number, measure: (line: string) => number): string[] {
  const hasSpace = text.includes(' ');
  const pieces = hasSpace ? text.split(/\s+/).filter((p) => p !== '') : [...text];
  const joiner = hasSpace ? ' ' : '';
  const lines: string[] = [];
  let line = '';
  for (const piece of pieces) {
    const candidate = line === '' ? piece : line + joiner + piece;
    if (line !== '' && measure(candidate) > maxWidth) {
      lines.push(line);
      line = piece;
    } else {
      line = candidate;
    }
  }
  if (line !== '') lines.push(line);
  return lines.length > 0 ? lines : [text];
}

/** The address of an image element's picture; an outside address is ignored and said on the status line. */
export function screenImageUrl(asset: ScreenAsset | undefined | null, report: (text: string) => void = studioActions.setStatusText): string | null {
  return assetFileAddress(asset, report) || null;
}

const imageLoads = new Map<string, Promise<HTMLImageElement>>();

export function loadScreenImage(url: string): Promise<HTMLImageElement> {
  let load = imageLoads.get(url);
  if (!load) {
    load = new Promise<HTMLImageElement>((resolve, reject) => {
      const image = new Image();
      image.crossOrigin = 'anonymous';
      image.onload = () => resolve(image);
      image.onerror = () => reject(new Error(`Failed to load screen image: ${url.slice(0, 96)}`));
      image.src = url;
    });
    imageLoads.set(url, load);
  }
  return load;
}

function roundedRect(ctx: Ctx, x: number, y: number, w: number, h: number, radius: number) {
  const r = Math.min(radius, w / 2, h / 2);
  ctx.beginPath();
  ctx.moveTo(x + r, y);
  ctx.arcTo(x + w, y, x + w, y + h, r);
  ctx.arcTo(x + w, y + h, x, y + h, r);
  ctx.arcTo(x, y + h, x, y, r);
  ctx.arcTo(x, y, x + w, y, r);
  ctx.closePath();
}

export function drawScreenText(ctx: Ctx, clip: ScreenClip, t: number, W: number, H: number, s: number) {
  const style = clip.textStyle;
  if (!style) return;
  const { transform } = clip;
  const state = screenTextAnimationState(clip, t);
  const alpha = clampNumber(transform.opacity * state.opacity, 0, 1);
  if (alpha <= 0.001) return;
  const cx = transform.x * W + state.translateX * s;
  const cy = transform.y * H + state.translateY * s;
  const boxW = Math.max(24, transform.width * W);
  const boxH = Math.max(12, transform.height * H);
  const F = Math.max(8, style.fontSize * s);
  const lineHeight = 1.18 * F;
  const text = state.text ?? (style.text !== undefined && style.text !== null ? style.text : clip.name);
  const padding = 10 * s;
  const wrapWidth = Math.max(8, boxW - 2 * padding);

  ctx.save();
  ctx.globalAlpha = alpha;
  ctx.translate(cx, cy);
  ctx.rotate((transform.rotation + state.rotation) * DEG);
  ctx.scale(state.scale, state.scale);
  if (state.blur > 0) ctx.filter = `blur(${state.blur * s}px)`;
  ctx.font = `${style.fontWeight} ${F}px ${style.fontFamily}`;
  ctx.textAlign = style.align;
  ctx.textBaseline = 'middle';
  ctx.lineJoin = 'round';
  const lines = clip.role === 'subtitle' ? [text.replace(/[\r\n]+/g, ' ')] : wrapScreenText(text, wrapWidth, (line) => ctx.measureText(line).width);
  if (style.showBackground) {
    roundedRect(ctx, -boxW / 2, -boxH / 2, boxW, boxH, 6 * s);
    ctx.fillStyle = textBackgroundFill(style);
    ctx.fill();
  }
  ctx.beginPath();
  ctx.rect(-boxW / 2, -boxH / 2, boxW, boxH);
  ctx.clip();
  const anchor = style.align === 'left' ? -wrapWidth / 2 : style.align === 'right' ? wrapWidth / 2 : 0;
  ctx.shadowColor = style.color;
  ctx.shadowBlur = state.glow > 0 ? (10 + 18 * state.glow) * s : 0;
  lines.forEach((line, i) => {
    const y = (i - (lines.length - 1) / 2) * lineHeight;
    if (style.outlineWidth > 0) {
      ctx.strokeStyle = style.outlineColor;
      ctx.lineWidth = style.outlineWidth * s;
      ctx.strokeText(line, anchor, y);
    }
    ctx.fillStyle = style.color;
    ctx.fillText(line, anchor, y);
  });
  ctx.restore();
}

/** Text wider than the room is squeezed horizontally about the cell's centre rather than cut. */
export function fitTextInCell(ctx: Ctx, text: string, x: number, y: number, available: number) {
  if (!text || available <= 0) return;
  const width = ctx.measureText(text).width;
  if (width <= available) {
    ctx.fillText(text, x, y);
    return;
  }
  ctx.save();
  ctx.translate(x, y);
  ctx.scale(available / Math.max(1, width), 1);
  ctx.fillText(text, 0, 0);
  ctx.restore();
}

export function drawScreenTable(ctx: Ctx, clip: ScreenClip, W: number, H: number, s: number) {
  const style = clip.tableStyle;
  if (!style || !clip.tableData) return;
  const { transform } = clip;
  const alpha = clampNumber(transform.opacity, 0, 1);
  if (alpha <= 0.001) return;
  const rows = normalizeTableData(clip.tableData);
  const R = rows.length;
  const C = rows[0].length;
  const boxW = Math.max(48, transform.width * W);
  const boxH = Math.max(36, transform.height * H);
  const cellW = boxW / C;
  const cellH = boxH / R;
  ctx.save();
  ctx.globalAlpha = alpha;
  ctx.translate(transform.x * W, transform.y * H);
  ctx.rotate(transform.rotation * DEG);
  ctx.font = `${style.fontWeight} ${Math.max(8, style.fontSize * s)}px ${style.fontFamily}`;
  ctx.textAlign = 'center';
  ctx.textBaseline = 'middle';
  ctx.lineJoin = 'round';
  ctx.lineWidth = Math.max(0, style.borderWidth * s);
  rows.forEach((row, r) => {
    row.forEach((cell, c) => {
      const x = -boxW / 2 + c * cellW;
      const y = -boxH / 2 + r * cellH;
      ctx.fillStyle = r === 0 ? tableHeaderFill(style) : tableCellFill(style);
      ctx.fillRect(x, y, cellW, cellH);
      if (style.borderWidth > 0) {
        ctx.strokeStyle = style.borderColor;
        ctx.strokeRect(x, y, cellW, cellH);
      }
      ctx.fillStyle = r === 0 ? style.headerTextColor : style.textColor;
      fitTextInCell(ctx, cell, x + cellW / 2, y + cellH / 2, cellW - 16 * s);
    });
  });
  ctx.restore();
}

async function drawScreenImage(ctx: Ctx, clip: ScreenClip, assets: readonly ScreenAsset[], W: number, H: number) {
  if (!clip.imageStyle) return;
  const url = screenImageUrl(assets.find((asset) => asset.id === clip.imageStyle!.assetId));
  if (!url) return;
  const image = await loadScreenImage(url);
  const { transform } = clip;
  const boxW = Math.max(12, transform.width * W);
  const boxH = Math.max(12, transform.height * H);
  const iw = image.naturalWidth || image.width;
  const ih = image.naturalHeight || image.height;
  if (!iw || !ih) return;
  const fit = Math.min(boxW / iw, boxH / ih);
  ctx.save();
  ctx.globalAlpha = clampNumber(transform.opacity, 0, 1);
  ctx.translate(transform.x * W, transform.y * H);
  ctx.rotate(transform.rotation * DEG);
  ctx.drawImage(image, (-iw * fit) / 2, (-ih * fit) / 2, iw * fit, ih * fit);
  ctx.restore();
}

/** Renders one chart picture; injected in tests, ECharts in the page. */
export type ChartRenderer = (request: ChartRenderRequest) => Promise<CanvasImageSource>;
export interface ChartRenderRequest {
  clip: ScreenClip;
  style: ScreenChartStyle;
  t: number;
  cssWidth: number;
  cssHeight: number;
  scale: number;
}

export const CHART_CACHE_LIMIT = 80;

/** Insertion-ordered cache of chart renderings that forgets its oldest entry past the limit. */
export function createChartImageCache(render: ChartRenderer, limit = CHART_CACHE_LIMIT) {
  const entries = new Map<string, Promise<CanvasImageSource>>();
  return {
    entries,
    get(clip: ScreenClip, t: number, boxW: number, boxH: number, scale: number): Promise<CanvasImageSource> {
      const style = clip.chartStyle!;
      const data =
        style.animation && style.animation !== 'none'
          ? animatedChartData(clip.chartData, style, { clipStart: clip.start, clipDuration: clip.duration, time: t })
          : chartDataOrSample(clip.chartData);
      const width = Math.round(boxW);
      const height = Math.round(boxH);
      const key = JSON.stringify({ data, style, width, height, pixelScale: Math.round(scale * 1000) / 1000 });
      let rendering = entries.get(key);
      if (!rendering) {
        rendering = render({
          clip,
          style,
          t,
          cssWidth: Math.max(1, Math.round(boxW / Math.max(0.1, scale))),
          cssHeight: Math.max(1, Math.round(boxH / Math.max(0.1, scale))),
          scale,
        });
        entries.set(key, rendering);
        if (entries.size > limit) entries.delete(entries.keys().next().value!);
      }
      return rendering;
    },
  };
}

let echartsModule: Promise<typeof import('echarts')> | null = null;

export const renderChartWithEcharts: ChartRenderer = async ({ clip, style, t, cssWidth, cssHeight, scale }) => {
  if (typeof document === 'undefined') throw new Error('Chart export requires a browser document');
  echartsModule ??= import('echarts');
  const echarts = await echartsModule;
  const container = document.createElement('div');
  Object.assign(container.style, { position: 'fixed', left: '-10000px', top: '-10000px', width: `${cssWidth}px`, height: `${cssHeight}px`, pointerEvents: 'none' });
  document.body.appendChild(container);
  const chart = echarts.init(container, undefined, { renderer: 'canvas', width: cssWidth, height: cssHeight });
  try {
    const option = buildChartOption(clip.chartData, style, clip.name, {
      animation: false,
      clipStart: clip.start,
      clipDuration: clip.duration,
      time: t,
      width: cssWidth,
      height: cssHeight,
    });
    chart.setOption(option, true);
    await new Promise((resolve) => requestAnimationFrame(resolve));
    const url = chart.getDataURL({ type: 'png', pixelRatio: scale, backgroundColor: 'transparent' });
    const image = new Image();
    image.src = url;
    await image.decode();
    return image;
  } finally {
    chart.dispose();
    container.remove();
  }
};

const chartImageCache = createChartImageCache(renderChartWithEcharts);

async function drawScreenChart(ctx: Ctx, clip: ScreenClip, t: number, W: number, H: number, s: number, cache: ReturnType<typeof createChartImageCache>) {
  if (!clip.chartStyle || !clip.chartData) return;
  const { transform } = clip;
  const alpha = clampNumber(transform.opacity, 0, 1);
  if (alpha <= 0.001) return;
  const boxW = Math.max(80, transform.width * W);
  const boxH = Math.max(60, transform.height * H);
  const image = await cache.get(clip, t, boxW, boxH, s);
  ctx.save();
  ctx.globalAlpha = alpha;
  ctx.translate(transform.x * W, transform.y * H);
  ctx.rotate(transform.rotation * DEG);
  ctx.drawImage(image, -boxW / 2, -boxH / 2, boxW, boxH);
  ctx.restore();
}

/** One element at a time, in order, so later elements always cover earlier ones. */
export async function composeScreenElements(
  ctx: Ctx,
  clips: readonly ScreenClip[],
  assets: readonly ScreenAsset[],
  t: number,
  width: number,
  height: number,
  scale: number,
  cache = chartImageCache,
): Promise<void> {
  for (const clip of clips) {
    if (clip.type === 'text') drawScreenText(ctx, clip, t, width, height, scale);
    else if (clip.type === 'image') await drawScreenImage(ctx, clip, assets, width, height);
    else if (clip.type === 'table') drawScreenTable(ctx, clip, width, height, scale);
    else if (clip.type === 'chart') await drawScreenChart(ctx, clip, t, width, height, scale, cache);
  }
}
