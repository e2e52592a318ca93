// Placeholder account controller until the cloud account lands. The cloud
// service's address reaches the page only as window.__VISTAROAM_CLOUD_URL__;
// this placeholder keeps no stored session, so the stored-login check finds the
// user logged out and sends nothing, configured or not.
export interface AuthControllerDeps {
  storageKey: string;
  setAuthenticated(authenticated: boolean): void;
  setPanelOpen(name: string, open: boolean): void;
  setStatus(text: string): void;
  t(key: string): string;
}

export function cloudServiceBaseUrl(scope: object = globalThis): string | null {
  const value = (scope as { __VISTAROAM_CLOUD_URL__?: unknown }).__VISTAROAM_CLOUD_URL__;
  return typeof value === 'string' && value ? value : null;
}

export function authController(deps: AuthControllerDeps) {
  const askForLogin = () => {
    deps.setStatus(deps.t('loginRequired'));
    deps.setPanelOpen('loginModal', true);
  };
  const notAvailable = () => deps.setStatus(deps.t('cloudServiceNotConfigured'));
  return {
    syncAuthUi: () => deps.setAuthenticated(false),
    validateStoredSession: async () => deps.setAuthenticated(false),
    restoreActiveAuthTab: () => undefined,
    syncProfileUi: () => undefined,
    syncFeedbackForm: () => undefined,
    ensureAuthenticated: () => {
      askForLogin();
      return false;
    },
    handleAuthButtonClick: askForLogin,
    setAuthTab: () => undefined,
    refreshAuthCaptcha: () => undefined,
    logoutAccount: () => deps.setAuthenticated(false),
    submitLogin: notAvailable,
    submitRegister: notAvailable,
    submitFeedback: notAvailable,
  };
}
