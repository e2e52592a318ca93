// Opening a project answers the document together with the GeoJSON text of
// every vector asset, and one answer carries at most 512 MB, the texts counted
// as they are written in it: JSON strings of UTF-8. A project past that could
// not be opened again, so its save is refused; an import that would take the
// project there is refused before it adds anything.
import { isVectorKind, type AssetKind } from './geojson';

const MIB = 1024 * 1024;

/** The most the texts of an opened project's vector assets take in the answer that opens it. */
export const OPENED_PROJECT_BYTES = 512 * MIB;

/** The refusal of the asset (its path, else its name) whose text would take the opened project past the budget. */
export function openedProjectTooLargeText(path: string): string {
  return `The text of the asset ${path} would make the opened project larger than ${OPENED_PROJECT_BYTES / MIB} MB, the most that is opened at once`;
}

/** Bytes an ASCII code unit takes inside a JSON string: 2 for the short escapes, 6 for "\u00XX", 1 otherwise. */
const ASCII_BYTES = Uint8Array.from({ length: 0x80 }, (_, unit) => {
  if (unit === 0x22 || unit === 0x5c || [0x08, 0x0c, 0x0a, 0x0d, 0x09].includes(unit)) return 2;
  return unit < 0x20 ? 6 : 1;
});

const isHighSurrogate = (unit: number) => unit >= 0xd800 && unit <= 0xdbff;
const isLowSurrogate = (unit: number) => unit >= 0xdc00 && unit <= 0xdfff;

/** The bytes `text` takes written as a JSON string, quotes included, counted over its code units without a copy. */
export function jsonStringBytes(text: string): number {
  let bytes = 2;
  for (let i = 0; i < text.length; i += 1) {
    const unit = text.charCodeAt(i);
    if (unit < 0x80) bytes += ASCII_BYTES[unit];
    else if (unit < 0x800) bytes += 2;
    else if (isHighSurrogate(unit) && i + 1 < text.length && isLowSurrogate(text.charCodeAt(i + 1))) {
      bytes += 4;
      i += 1;
    } else bytes += 3;
  }
  return bytes;
}

/** The bytes the texts of a project's vector assets take in the answer that opens it. */
export function projectTextBytes(assets: readonly { kind: AssetKind; sourceText?: string }[]): number {
  let bytes = 0;
  for (const asset of assets) if (isVectorKind(asset.kind) && typeof asset.sourceText === 'string') bytes += jsonStringBytes(asset.sourceText);
  return bytes;
}

/** A text about to join the project: the path it is named by and the bytes it takes. */
export interface CountedText {
  path: string;
  bytes: number;
}

/**
 * The first of the texts `added` (in order) that takes a project already
 * holding `heldBytes` of texts past the budget; none when they all fit.
 */
export function firstTextPastBudget(heldBytes: number, added: readonly CountedText[]): CountedText | undefined {
  let total = heldBytes;
  return added.find(({ bytes }) => {
    total += bytes;
    return total > OPENED_PROJECT_BYTES;
  });
}
