import { DESKTOP_PROTOCOL, type BridgeEnvironment } from './environment';

/**
 * The address at which the page loads a local file by its absolute path: the
 * desktop shell's local-file scheme, or the test host's /local/ route. The
 * whole path is one percent-encoded segment, so no character of it (a "#",
 * "?" or "%" in a file name) changes what the address means.
 */
export function localFileUrlFor(env: Pick<BridgeEnvironment, 'location'>, path: string): string {
  const encoded = encodeURIComponent(path);
  if (env.location.protocol === DESKTOP_PROTOCOL) return `vistaroam-file://local/${encoded}`;
  return `${env.location.origin}/local/${encoded}`;
}
