// The small icons drawn left of landmark labels: 34 x 34 SVG drawings, one per
// landmark category, handed to CesiumJS as data URLs.
import type { LandmarkIconCategory } from './placeLabelCatalogue';

const DARK = '#12332a';
const GREEN = '#58d68d';
const LIGHT = '#b9f6cd';

const BODIES = new Map<LandmarkIconCategory | string, string>(Object.entries({
  mountain:
    `<path d="M3 29 L13 11 L18 19 L22 13 L31 29 Z" fill="${GREEN}" stroke="${DARK}" stroke-width="1.6" stroke-linejoin="round"/>` +
    `<path d="M9.5 20.5 L13 14.5 L16.5 21 M19.5 17.5 L22 14 L25 19" fill="none" stroke="${LIGHT}" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"/>`,
  water:
    `<path d="M5 14 Q9.5 10 14 14 T23 14 T32 14" fill="none" stroke="${GREEN}" stroke-width="3" stroke-linecap="round"/>` +
    `<path d="M5 22 Q9.5 18 14 22 T23 22 T32 22" fill="none" stroke="${LIGHT}" stroke-width="2.4" stroke-linecap="round"/>`,
  building:
    `<path d="M6 16 L17 7 L28 16 V29 H6 Z" fill="${GREEN}" stroke="${DARK}" stroke-width="1.6" stroke-linejoin="round"/>` +
    `<path d="M14 29 V21 H20 V29" fill="none" stroke="${DARK}" stroke-width="1.8"/>` +
    `<path d="M8 15.5 L17 8.5 L26 15.5" fill="none" stroke="${LIGHT}" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"/>`,
  heritage:
    `<path d="M4 13 L17 5 L30 13 Z" fill="${LIGHT}" stroke="${DARK}" stroke-width="1.4" stroke-linejoin="round"/>` +
    `<rect x="7" y="14" width="4" height="12" fill="${GREEN}"/><rect x="15" y="14" width="4" height="12" fill="${GREEN}"/>` +
    `<rect x="23" y="14" width="4" height="12" fill="${GREEN}"/>` +
    `<path d="M4 29 H30" stroke="${LIGHT}" stroke-width="2.4" stroke-linecap="round"/>`,
}));

const PLACE_BODY = `<circle cx="17" cy="17" r="8.5" fill="${GREEN}" stroke="${DARK}" stroke-width="1.6"/><circle cx="17" cy="17" r="3.5" fill="${LIGHT}"/>`;

/** The icon of a category; every unknown kind draws the plain place disc. */
export function placeIconSvg(kind: string): string {
  const body = BODIES.get(kind) ?? PLACE_BODY;
  return `<svg xmlns="http://www.w3.org/2000/svg" width="34" height="34" viewBox="0 0 34 34">${body}</svg>`;
}

export function svgDataUrl(svg: string): string {
  return `data:image/svg+xml;charset=utf-8,${encodeURIComponent(svg)}`;
}
