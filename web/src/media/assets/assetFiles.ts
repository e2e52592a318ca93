// Small helpers around imported files: reading them as text or data URLs,
// decoding data URLs, the property fields of a GeoJSON text and the cleaner
// for file names that the interface makes up.
import { geoJsonFeatures } from '../../model/geojson';

const MAX_PROPERTY_FIELDS = 80;
const MAX_FILE_NAME_LENGTH = 80;

/** Property names of the features of a GeoJSON text in order of first appearance, at most 80; none for text that is not JSON. */
export function collectPropertyFields(text: string): string[] {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return [];
  }
  const fields = new Set<string>();
  for (const feature of geoJsonFeatures(value)) {
    const properties = feature.properties;
    if (!properties || typeof properties !== 'object') continue;
    for (const key of Object.keys(properties)) {
      fields.add(key);
      if (fields.size === MAX_PROPERTY_FIELDS) return [...fields];
    }
  }
  return [...fields];
}

/** A file-name-safe text: reserved characters and control characters become "_", white space runs one space, at most 80 code units. */
export function sanitizeAssetFileName(text: string): string {
  const cleaned = text
    .trim()
    // eslint-disable-next-line no-control-regex
    .replace(/[<>:"/\\|?*\u0000-\u001f]/g, '_')
    .replace(/\s+/g, ' ')
    .slice(0, MAX_FILE_NAME_LENGTH);
  return cleaned || 'AI geography';
}

/** A browser File as "data:<MIME type>;base64,<payload>". */
export function readFileAsDataUrl(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result ?? ''));
    reader.onerror = () => reject(reader.error ?? new Error('Failed to read file'));
    reader.readAsDataURL(file);
  });
}

/** The bytes of a data URL's Base64 payload (between the first and the second comma). */
export function dataUrlToArrayBuffer(dataUrl: string): ArrayBuffer {
  const payload = dataUrl.split(',')[1];
  if (!payload) throw new Error('Invalid binary asset');
  let binary: string;
  try {
    binary = atob(payload);
  } catch {
    throw new Error('Invalid binary asset');
  }
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
  return bytes.buffer;
}

/** A text without the byte-order mark a file may start with. */
export function withoutByteOrderMark(text: string): string {
  return text.charCodeAt(0) === 0xfeff ? text.slice(1) : text;
}

function byteOrderMarkEncoding(bytes: Uint8Array): string | null {
  if (bytes[0] === 0xef && bytes[1] === 0xbb && bytes[2] === 0xbf) return 'utf-8';
  if (bytes[0] === 0xff && bytes[1] === 0xfe) return 'utf-16le';
  if (bytes[0] === 0xfe && bytes[1] === 0xff) return 'utf-16be';
  return null;
}

/** The encoding an XML declaration names, read from the first bytes. */
function declaredXmlEncoding(bytes: Uint8Array): string | null {
  const head = new TextDecoder('latin1').decode(bytes.subarray(0, 512));
  return /^\s*<\?xml[^>]*?\bencoding\s*=\s*["']([A-Za-z0-9._-]+)["']/.exec(head)?.[1] ?? null;
}

function decode(bytes: Uint8Array, label: string): string {
  try {
    return new TextDecoder(label).decode(bytes);
  } catch {
    return new TextDecoder('utf-8').decode(bytes);
  }
}

/**
 * The text of a file's bytes: by its byte-order mark, else (XML only) by the
 * encoding its declaration names, else UTF-8. The mark itself is dropped.
 */
export function decodeFileText(bytes: Uint8Array, xml: boolean): string {
  const label = byteOrderMarkEncoding(bytes) ?? (xml ? declaredXmlEncoding(bytes) : null) ?? 'utf-8';
  return withoutByteOrderMark(decode(bytes, label));
}

/** What the browser chooser offers. */
export const ASSET_INPUT_ACCEPT =
  '.shp,.geojson,.json,.kml,.gpx,.png,.jpg,.jpeg,.webp,.gif,.svg,.glb,.gltf,.mp3,.wav,.aac,.m4a,.flac,.ogg,.webm';
