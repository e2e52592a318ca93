import type { CommandClient } from './commands';
import { DESKTOP_PROTOCOL, type BridgeEnvironment } from './environment';

// The window operations granted to the interface. In the desktop shell they
// travel on the command channel under names outside the command table; in any
// other page they do nothing (and are noted in window.__vistaroamWindowOps
// when a test put that array there).

export interface WindowOperations {
  minimizeWindow(): Promise<void>;
  toggleMaximizeWindow(): Promise<void>;
  closeWindow(): Promise<void>;
  startDraggingWindow(): Promise<void>;
  isWindowResizable(): Promise<boolean>;
  setWindowResizable(value: boolean): Promise<void>;
  setWindowShadow(value: boolean): Promise<void>;
  setWindowFullscreen(value: boolean): Promise<void>;
}

export function createWindowOperations(environment: () => BridgeEnvironment, client: CommandClient): WindowOperations {
  async function perform<T>(op: string, args: Record<string, unknown>, outsideAnswer: T): Promise<T> {
    const env = environment();
    if (env.location.protocol === DESKTOP_PROTOCOL) return client.invokeCommand<T>(op, args);
    env.windowOpsLog?.push({ op, args });
    return outsideAnswer;
  }
  return {
    minimizeWindow: () => perform('window.minimize', {}, undefined),
    toggleMaximizeWindow: () => perform('window.toggleMaximize', {}, undefined),
    closeWindow: () => perform('window.close', {}, undefined),
    startDraggingWindow: () => perform('window.startDragging', {}, undefined),
    // A browser window can always be resized by its user.
    isWindowResizable: () => perform('window.isResizable', {}, true),
    setWindowResizable: (value) => perform('window.setResizable', { value }, undefined),
    setWindowShadow: (value) => perform('window.setShadow', { value }, undefined),
    setWindowFullscreen: (value) => perform('window.setFullscreen', { value }, undefined),
  };
}
