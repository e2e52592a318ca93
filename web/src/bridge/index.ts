// The interface's command client. It picks its carrier from where the page was
// loaded: the desktop shell's private scheme, or the loopback test host; both
// answer the same relative routes. Every rejection is the channel's error
// text as a string (see channel.ts).
import { createCommandClient } from './commands';
import { backEndServes, DESKTOP_PROTOCOL, pageEnvironment } from './environment';
import { isEmbeddableAssetUrlFor, localFileUrlFor } from './local-files';
import { createWindowOperations } from './window-ops';

export { createCommandClient, type CommandClient, type RawHeaders } from './commands';
export { createWindowOperations, type WindowOperations } from './window-ops';
export { isDataUrl } from './local-files';
export type { BridgeEnvironment } from './environment';

const client = createCommandClient(pageEnvironment);
const windowOps = createWindowOperations(pageEnvironment, client);

export const invokeCommand = client.invokeCommand;
export const invokeCommandRaw = client.invokeCommandRaw;

export function isDesktopShell(): boolean {
  return globalThis.location?.protocol === DESKTOP_PROTOCOL;
}

/** Whether this page has the back end behind it (the desktop shell or the test host). */
export function backEndServesPage(): boolean {
  const location = globalThis.location;
  return location !== undefined && backEndServes(location);
}

export function localFileUrl(path: string): string {
  return localFileUrlFor(pageEnvironment(), path);
}

export function isEmbeddableAssetUrl(url: string): boolean {
  return isEmbeddableAssetUrlFor(pageEnvironment(), url);
}

export const {
  minimizeWindow,
  toggleMaximizeWindow,
  closeWindow,
  startDraggingWindow,
  isWindowResizable,
  setWindowResizable,
  setWindowShadow,
  setWindowFullscreen,
} = windowOps;
