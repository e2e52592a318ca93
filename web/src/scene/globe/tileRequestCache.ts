// A wrapper around the page's fetch that lets repeated downloads of tiles,
// models and data files be answered from the browser cache without asking the
// server again ("force-cache"). Everything else passes through untouched.
import { CACHEABLE_TILE_DOMAINS } from '../../model/endpoints';

const CACHEABLE_EXTENSION =
  /\.(terrain|quantized-mesh|png|jpg|jpeg|webp|avif|ktx2|basis|b3dm|i3dm|pnts|cmpt|glb|gltf|geojson|json)(?:$|[?#])/i;

type FetchTarget = RequestInfo | URL;

function isRequest(target: FetchTarget): target is Request {
  return typeof Request !== 'undefined' && target instanceof Request;
}

function pageAddress(): string | undefined {
  return typeof location !== 'undefined' ? location.href : undefined;
}

function requestUrl(target: FetchTarget): URL | null {
  try {
    if (target instanceof URL) return target;
    const text = isRequest(target) ? target.url : String(target);
    return new URL(text, pageAddress());
  } catch {
    return null;
  }
}

export function isCacheableTileRequest(target: FetchTarget, options?: RequestInit): boolean {
  const method = (options?.method ?? (isRequest(target) ? target.method : undefined) ?? 'GET').toUpperCase();
  if (method !== 'GET' && method !== 'HEAD') return false;
  const url = requestUrl(target);
  if (!url || (url.protocol !== 'http:' && url.protocol !== 'https:')) return false;
  const host = url.hostname.toLowerCase();
  if (CACHEABLE_TILE_DOMAINS.some((domain) => host === domain || host.endsWith(`.${domain}`))) return true;
  return CACHEABLE_EXTENSION.test(url.href);
}

/** Wraps a fetch function; exported apart so that it can be tested without touching the page. */
export function withTileRequestCache(fetchFn: typeof fetch): typeof fetch {
  return (target, options) =>
    isCacheableTileRequest(target, options) ? fetchFn(target, { ...options, cache: 'force-cache' }) : fetchFn(target, options);
}

const INSTALLED = Symbol.for('vistaroam.tileRequestCache');

/** Replaces the window's fetch once; a second call changes nothing. */
export function installTileRequestCache(scope: { fetch: typeof fetch } = globalThis): void {
  const holder = scope as typeof scope & { [INSTALLED]?: boolean };
  if (holder[INSTALLED]) return;
  holder.fetch = withTileRequestCache(scope.fetch.bind(scope));
  holder[INSTALLED] = true;
}

/** The installer under the name the composition root uses. */
export const installTileFetchCache = installTileRequestCache;
