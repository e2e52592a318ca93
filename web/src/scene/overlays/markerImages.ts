// Small SVG drawings handed to the globe's billboards as data URLs: the point
// icons of overlay clips, the pin that runs along a route trace and the icons
// of the vector place labels.
import type { OverlayStyle } from '../../model/timeline/overlayCatalogue';
import { clamp } from '../../model/numeric';

export function svgDataUrl(svg: string): string {
  return `data:image/svg+xml;charset=utf-8,${encodeURIComponent(svg)}`;
}

/** Only "#" plus six hexadecimal digits is drawn; anything else takes the fallback. */
function drawableColor(color: string | undefined, fallback: string): string {
  return typeof color === 'string' && /^#[0-9a-f]{6}$/i.test(color) ? color : fallback;
}

/** The size factor of point icons: the style width limited to 1..12, 3 when 0 or absent. */
export function iconSizeFactor(style: Pick<OverlayStyle, 'width'> | undefined): number {
  const width = style?.width;
  return clamp(width ? width : 3, 1, 12);
}

/** A teardrop whose round head touches `top` and whose tip sits at `tip`. */
function teardrop(cx: number, top: number, tip: number, width: number): string {
  const r = width / 2;
  const cy = top + r;
  const k = (tip - cy) * 0.45;
  return (
    `M${cx} ${tip}C${cx - r * 0.45} ${tip - k} ${cx - r} ${cy + r * 0.7} ${cx - r} ${cy}` +
    `A${r} ${r} 0 0 1 ${cx + r} ${cy}C${cx + r} ${cy + r * 0.7} ${cx + r * 0.45} ${tip - k} ${cx} ${tip}Z`
  );
}

function starPoints(cx: number, cy: number, outer: number, inner: number): string {
  const points: string[] = [];
  for (let i = 0; i < 10; i += 1) {
    const r = i % 2 === 0 ? outer : inner;
    const a = -Math.PI / 2 + (i * Math.PI) / 5;
    points.push(`${(cx + r * Math.cos(a)).toFixed(2)},${(cy + r * Math.sin(a)).toFixed(2)}`);
  }
  return points.join(' ');
}

const ring = (cx: number, cy: number, r: number, stroke: string, width: number, opacity = 1) =>
  `<circle cx="${cx}" cy="${cy}" r="${r}" fill="none" stroke="${stroke}" stroke-width="${width}"${opacity < 1 ? ` opacity="${opacity}"` : ''}/>`;
const disc = (cx: number, cy: number, r: number, fill: string, opacity = 1) =>
  `<circle cx="${cx}" cy="${cy}" r="${r}" fill="${fill}"${opacity < 1 ? ` opacity="${opacity}"` : ''}/>`;
const tick = (x1: number, y1: number, x2: number, y2: number, stroke: string, width: number) =>
  `<line x1="${x1}" y1="${y1}" x2="${x2}" y2="${y2}" stroke="${stroke}" stroke-width="${width}" stroke-linecap="round"/>`;

function markerShapes(marker: string, F: string, S: string): string {
  switch (marker) {
    case 'pin':
      return `<path d="${teardrop(32, 5, 66, 44)}" fill="${F}" stroke="${S}" stroke-width="5"/>${disc(32, 27, 8, S, 0.92)}`;
    case 'flag':
      return (
        tick(20, 58, 20, 10, S, 6) +
        `<path d="M23 10H54L47 23L54 36H23Z" fill="${F}" stroke="${S}" stroke-width="4" stroke-linejoin="round"/>`
      );
    case 'star':
      return `<polygon points="${starPoints(32, 32.2, 26.2, 10.6)}" fill="${F}" stroke="${S}" stroke-width="4" stroke-linejoin="round"/>`;
    case 'warning':
      return (
        `<path d="M32 7L60 57H4Z" fill="${F}" stroke="${S}" stroke-width="5" stroke-linejoin="round"/>` +
        tick(32, 23, 32, 40, S, 6) +
        disc(32, 49, 3.5, S)
      );
    case 'camera':
      return (
        `<path d="M3 57V22H17L22 14H45L50 22H61V57Z" fill="${S}"/>` +
        `<rect x="9" y="27" width="46" height="25" rx="6" fill="${F}"/>` +
        disc(32, 39.5, 12, S) +
        disc(32, 39.5, 6, F) +
        disc(44, 31, 3, S)
      );
    case 'target':
      return (
        ring(32, 32, 24, S, 5) +
        ring(32, 32, 14, F, 5) +
        disc(32, 32, 5, F) +
        tick(32, 2, 32, 14, S, 4) +
        tick(32, 50, 32, 62, S, 4) +
        tick(2, 32, 14, 32, S, 4) +
        tick(50, 32, 62, 32, S, 4)
      );
    case 'cone':
      return (
        `<ellipse cx="32" cy="57" rx="18" ry="5.5" fill="${F}" opacity="0.35"/>` +
        `<path d="M18 13H46L36 58H28Z" fill="${F}" fill-opacity="0.88" stroke="${S}" stroke-width="4" stroke-linejoin="round"/>` +
        `<ellipse cx="32" cy="13" rx="15" ry="7" fill="${S}" opacity="0.95"/>` +
        `<ellipse cx="32" cy="13" rx="8" ry="3.5" fill="${F}" opacity="0.95"/>`
      );
    case 'pulse-pin':
      return (
        ring(32, 34, 25, F, 4, 0.28) +
        ring(32, 34, 16, F, 5, 0.62) +
        `<path d="${teardrop(32, 10, 59, 36)}" fill="${F}" stroke="${S}" stroke-width="4"/>` +
        disc(32, 28, 6, S)
      );
    case 'radar':
      return (
        ring(32, 35, 24, F, 3, 0.25) +
        ring(32, 35, 15, F, 4, 0.52) +
        tick(32, 35, 52, 22, S, 5) +
        tick(32, 35, 52, 22, F, 2.5) +
        `<circle cx="32" cy="35" r="7" fill="${F}" stroke="${S}" stroke-width="4"/>`
      );
    case 'lift-column':
      return (
        `<ellipse cx="32" cy="58" rx="17" ry="5" fill="${F}" opacity="0.35"/>` +
        `<path d="M23 55V18A9 9 0 0 1 41 18V55Z" fill="${F}" fill-opacity="0.72" stroke="${S}" stroke-width="4"/>` +
        `<path d="M20 19Q32 -9 44 19" fill="none" stroke="${F}" stroke-width="4" stroke-linecap="round" opacity="0.75"/>` +
        disc(32, 20, 7, S) +
        disc(32, 20, 3.5, F)
      );
    case 'focus-ring':
      return (
        ring(32, 35, 23, F, 5, 0.42) +
        ring(32, 35, 12, S, 5) +
        disc(32, 35, 5, F) +
        tick(32, 5, 32, 16, F, 4) +
        tick(32, 54, 32, 65, F, 4) +
        tick(2, 35, 13, 35, F, 4) +
        tick(51, 35, 62, 35, F, 4)
      );
    default:
      return '';
  }
}

/** A 64 x 72 drawing of the style's icon marker in its fill and stroke. */
export function markerImage(style: OverlayStyle | undefined): string {
  const F = drawableColor(style?.fill, '#55dce1');
  const S = drawableColor(style?.stroke, '#f8fbff');
  const svg =
    '<svg xmlns="http://www.w3.org/2000/svg" width="64" height="72" viewBox="0 0 64 72">' +
    '<defs><filter id="shadow" x="-40%" y="-35%" width="180%" height="190%">' +
    '<feDropShadow dx="0" dy="5" stdDeviation="4" flood-color="#000" flood-opacity="0.38"/></filter></defs>' +
    `<g filter="url(#shadow)">${markerShapes(style?.marker || 'dot', F, S)}</g></svg>`;
  return svgDataUrl(svg);
}

const arrowhead = (tipY: number, cornerX: number, cornerY: number, notchY: number, fill: string, opacity = 1) =>
  `<path d="M28 ${tipY}L${cornerX} ${cornerY}L28 ${notchY}L${56 - cornerX} ${cornerY}Z" fill="${fill}"${opacity < 1 ? ` opacity="${opacity}"` : ''}/>`;

/** The 56 x 68 pin that runs along a route trace, in the given colour. */
export function routePinImage(color: string | undefined): string {
  const C = drawableColor(color, '#56e0e7');
  const svg =
    '<svg xmlns="http://www.w3.org/2000/svg" width="56" height="68" viewBox="0 0 56 68">' +
    '<defs><filter id="shadow" x="-40%" y="-30%" width="180%" height="180%">' +
    '<feDropShadow dx="0" dy="6" stdDeviation="5" flood-color="#000" flood-opacity="0.38"/></filter></defs>' +
    `<path d="${teardrop(28, 4, 63, 42)}" fill="#f8fbff" filter="url(#shadow)"/>` +
    `<path d="${teardrop(28, 8.5, 56.1, 33.8)}" fill="${C}"/>` +
    arrowhead(17.2, 38.7, 39, 33.6, '#071112', 0.92) +
    arrowhead(14.8, 39.8, 39.7, 34.1, '#ffffff') +
    arrowhead(22.7, 34.3, 35.1, 32.1, C) +
    '</svg>';
  return svgDataUrl(svg);
}

const DARK = '#12332a';
const GREEN = '#58d68d';
const LIGHT = '#b9f6cd';

/** The 34 x 34 icon of a place-label kind; unknown kinds get the "place" disc. */
export function placeIconSvg(kind: string): string {
  let body: string;
  switch (kind) {
    case 'mountain':
      body = `<path d="M3 29L13 11L19 20L23 14L31 29Z" fill="${GREEN}" stroke="${DARK}" stroke-width="1.5" stroke-linejoin="round"/><path d="M10 16L13 11L16 16M21 17L23 14L25 17" fill="none" stroke="${LIGHT}" stroke-width="2" stroke-linecap="round"/>`;
      break;
    case 'water':
      body = `<path d="M4 14Q9 9 14 14T24 14T34 14" fill="none" stroke="${GREEN}" stroke-width="3" stroke-linecap="round"/><path d="M4 22Q9 17 14 22T24 22T34 22" fill="none" stroke="${LIGHT}" stroke-width="2.4" stroke-linecap="round"/>`;
      break;
    case 'building':
      body = `<path d="M6 16L17 6L28 16V30H6Z" fill="${GREEN}"/><rect x="14" y="20" width="6" height="10" fill="none" stroke="${DARK}" stroke-width="2"/><path d="M6 16L17 6L28 16" fill="none" stroke="${LIGHT}" stroke-width="2" stroke-linejoin="round"/>`;
      break;
    case 'heritage':
      body = `<path d="M4 12L17 4L30 12Z" fill="${LIGHT}"/><path d="M8 14V27M14 14V27M20 14V27M26 14V27" stroke="${GREEN}" stroke-width="3"/><path d="M4 30H30" stroke="${GREEN}" stroke-width="3" stroke-linecap="round"/>`;
      break;
    default:
      body = disc(17, 17, 8.5, GREEN) + disc(17, 17, 3.5, LIGHT);
  }
  return `<svg xmlns="http://www.w3.org/2000/svg" width="34" height="34" viewBox="0 0 34 34">${body}</svg>`;
}

export interface IconSize {
  width: number;
  height: number;
  offsetX: number;
  offsetY: number;
}

/** The billboard size of a point icon and the offset that stands its foot on the point. */
export function iconSize(style: OverlayStyle | undefined, f: number = iconSizeFactor(style)): IconSize {
  switch (style?.marker) {
    case 'cone':
    case 'lift-column':
      return { width: 26 + 4.6 * f, height: 38 + 6.2 * f, offsetX: 0, offsetY: -(18 + 1.6 * f) };
    case 'radar':
    case 'focus-ring':
      return { width: 34 + 5.2 * f, height: 34 + 5.2 * f, offsetX: 0, offsetY: -(11 + 1.1 * f) };
    case 'pulse-pin':
      return { width: 34 + 5 * f, height: 39 + 5.8 * f, offsetX: 0, offsetY: -(16 + 1.4 * f) };
    default:
      return { width: 22 + 4 * f, height: 25 + 4.6 * f, offsetX: 0, offsetY: -(12 + 1.2 * f) };
  }
}
