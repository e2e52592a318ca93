import { DESKTOP_PROTOCOL, type BridgeEnvironment } from './environment';

/**
 * The address at which the page loads a local file by its absolute path: the
 * desktop shell's local-file scheme, or the test host's /local/ route. The
 * whole path is one percent-encoded segment, so no character of it (a "#",
 * "?" or "%" in a file name) changes what the address means.
 */
export function localFileUrlFor(env: Pick<BridgeEnvironment, 'location'>, path: string): string {
  return `${localFilePrefix(env)}${encodeURIComponent(path)}`;
}

function localFilePrefix(env: Pick<BridgeEnvironment, 'location'>): string {
  return env.location.protocol === DESKTOP_PROTOCOL ? 'vistaroam-file://local/' : `${env.location.origin}/local/`;
}

/** Whether an address is a `data:` URL: it holds its content and makes the page fetch nothing. */
export function isDataUrl(url: string): boolean {
  return /^data:/i.test(url);
}

/**
 * Whether an address read from a project may be loaded as an asset's file: a
 * `data:` URL, or this program's own local-file address. Anything else (a web
 * address in a project received from someone) would make the program fetch
 * from outside and is not used.
 */
export function isEmbeddableAssetUrlFor(env: Pick<BridgeEnvironment, 'location'>, url: string): boolean {
  if (isDataUrl(url)) return true;
  const prefix = localFilePrefix(env);
  return url.startsWith(prefix) && url.length > prefix.length;
}
