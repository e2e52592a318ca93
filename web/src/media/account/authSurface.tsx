// Mounts the sign-in and registration dialog into its slot, with the current
// language's labels (again after every language change).
import { flushSync } from 'react-dom';
import { createIslandMount } from '../../kit/islands';
import { LoginDialog } from './AuthDialogs';

export interface AuthSurfaceDeps {
  logoUrl: string;
  t(key: string): string;
  getSlot(): Element | null;
}

export function authSurface(deps: AuthSurfaceDeps) {
  const mount = createIslandMount(LoginDialog);
  return {
    mountAuthSurface() {
      // Drawn at once, so that the controller finds the dialog's fields right after.
      flushSync(() => mount(deps.getSlot(), { logoUrl: deps.logoUrl, t: deps.t }));
    },
  };
}
