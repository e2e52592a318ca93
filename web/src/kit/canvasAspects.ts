// The canvas aspects a project can use, and the pure geometry of fitting the
// canvas box into the space the stage gives it.
import { exportSizeForAspect } from '../model/export/exportSettings';
import type { CanvasAspectEntry } from './islands';

export type CanvasAspect = CanvasAspectEntry;

export const canvasAspects: readonly CanvasAspect[] = [
  { id: 'fit', label: 'Fit original', width: 16, height: 9 },
  { id: '16:9', label: '16:9 Landscape', width: 16, height: 9 },
  { id: '4:3', label: '4:3 Classic', width: 4, height: 3 },
  { id: '2.35:1', label: '2.35:1 Cinema', width: 235, height: 100 },
  { id: '2:1', label: '2:1 Wide', width: 2, height: 1 },
  { id: '1.85:1', label: '1.85:1 Theatrical', width: 185, height: 100 },
  { id: '9:16', label: '9:16 Vertical', width: 9, height: 16 },
  { id: '3:4', label: '3:4 Portrait', width: 3, height: 4 },
  { id: '1:1', label: '1:1 Square', width: 1, height: 1 },
];

const DEFAULT_ASPECT = canvasAspects[1];

/** The entry with this id; anything else (unknown, empty, absent) is 16:9. */
export function resolveCanvasAspect(id: unknown): CanvasAspect {
  return canvasAspects.find((aspect) => aspect.id === id) ?? DEFAULT_ASPECT;
}

export const BASE_EXPORT_RESOLUTION = '2560x1440';

/** The export resolution that goes with an aspect, from the base resolution. */
export function exportResolutionForAspect(id: string): string {
  return exportSizeForAspect(BASE_EXPORT_RESOLUTION, resolveCanvasAspect(id).id);
}

export const FIT_MARGIN = { width: 48, height: 72, toolbarGap: 8, minWidth: 240, minHeight: 180 } as const;

export interface Size {
  width: number;
  height: number;
}

/**
 * The canvas box inside the viewer workspace: as large as the area less its
 * paddings (and the scene toolbar's row when it shows), in the aspect's
 * proportions, never fitted into less than 240 by 180 px. Not yet rounded.
 */
export function fitCanvasBox(area: Size, toolbarHeight: number | null, aspectId: string): Size {
  const { width: aw, height: ah } = resolveCanvasAspect(aspectId);
  const ratio = aw / ah;
  const toolbar = toolbarHeight === null ? 0 : toolbarHeight + FIT_MARGIN.toolbarGap;
  const maxWidth = Math.max(FIT_MARGIN.minWidth, area.width - FIT_MARGIN.width);
  const maxHeight = Math.max(FIT_MARGIN.minHeight, area.height - toolbar - FIT_MARGIN.height);
  let width = maxWidth;
  let height = width / ratio;
  if (height > maxHeight) {
    height = maxHeight;
    width = height * ratio;
  }
  return { width, height };
}

/** The letterboxed box of the fullscreen preview: the whole window in the aspect's proportions. */
export function fitFullscreenBox(windowSize: Size, aspectId: string): Size {
  const { width: aw, height: ah } = resolveCanvasAspect(aspectId);
  const ratio = aw / ah;
  const windowWidth = Math.max(1, windowSize.width);
  const windowHeight = Math.max(1, windowSize.height);
  let width = windowWidth;
  let height = width / ratio;
  if (height > windowHeight) {
    height = windowHeight;
    width = height * ratio;
  }
  return { width: Math.floor(width), height: Math.floor(height) };
}

export const ZOOM = { base: 5, referenceHeight: 720, lowestScale: 0.35 } as const;

/** How far one wheel step moves the camera for a canvas this high; null leaves it as it is. */
export function zoomFactorForHeight(canvasHeight: number): number | null {
  if (!(canvasHeight > 0)) return null;
  return ZOOM.base * Math.min(1, Math.max(ZOOM.lowestScale, canvasHeight / ZOOM.referenceHeight));
}
