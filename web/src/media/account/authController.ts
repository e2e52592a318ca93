// The account controller: sign-in and registration with their local checks and
// arithmetic challenge, the account dialog, logout, feedback, the login gate and
// the header's account button. The session itself is kept by authSession.
import type { KeyValueStorage } from '../../model/project/projectTypes';
import type { CredentialStore } from '../../kit/settings/credentialStore';
import { authSessionKeeper, type AuthSession } from './authSession';
import { errorText } from '../../bridge/errorText';
import { CLOUD_BASE_TEXT_KEYS, cloudApiRequest, pageCloudBase, type CloudBase, type FetchFunction } from './cloudService';
import type { JsonObject } from '../../json/records';
import { cloudText } from './cloudTexts';

export type AuthTab = 'login' | 'register';

export interface AuthControllerDeps {
  storageKey: string;
  setAuthenticated(authenticated: boolean): void;
  setPanelOpen(name: string, open: boolean): void;
  setStatus(text: string): void;
  t(key: string): string;
  getLanguage(): string;
  credentials(): CredentialStore;
  storage?: KeyValueStorage;
  /** The cloud address; the page's own (from VISTAROAM_CLOUD_URL) by default. */
  cloudBase?(): CloudBase;
  fetch?: FetchFunction;
  now?(): number;
  random?(): number;
  doc?: Document;
}

export interface ArithmeticChallenge {
  label: string;
  answer: number;
}

export function createArithmeticChallenge(random: () => number = Math.random): ArithmeticChallenge {
  const a = 2 + Math.floor(random() * 8);
  const b = 2 + Math.floor(random() * 8);
  if (random() > 0.45) return { label: `${a} + ${b}`, answer: a + b };
  const [left, right] = a >= b ? [a, b] : [b, a];
  return { label: `${left} - ${right}`, answer: left - right };
}

const USERNAME_PATTERN = /^[a-zA-Z0-9_@.-]{3,40}$/;
const EMAIL_PATTERN = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

export interface LoginForm {
  username: string;
  password: string;
  captcha: string;
}

export interface RegisterForm extends LoginForm {
  email: string;
  confirmPassword: string;
}

type Translate = (key: string) => string;

const required = (t: Translate, field: string) => t('authFieldRequired').replace('{field}', t(field));
const challengeWrong = (answer: string, challenge: ArithmeticChallenge) => answer === '' || Number(answer) !== challenge.answer;

/** The first failing check of the sign-in form, or null. */
export function validateLoginForm(form: LoginForm, challenge: ArithmeticChallenge, t: Translate): string | null {
  if (!form.username) return required(t, 'username');
  if (!USERNAME_PATTERN.test(form.username)) return t('usernameHelp');
  if (!form.password) return required(t, 'password');
  if (form.password.length < 6) return t('passwordHelp');
  if (challengeWrong(form.captcha, challenge)) return t('captchaInvalid');
  return null;
}

/** The first failing check of the registration form, or null. */
export function validateRegisterForm(form: RegisterForm, challenge: ArithmeticChallenge, t: Translate): string | null {
  if (!form.username) return required(t, 'username');
  if (!USERNAME_PATTERN.test(form.username)) return t('usernameHelp');
  if (!EMAIL_PATTERN.test(form.email)) return t('emailInvalid');
  if (!form.password) return required(t, 'password');
  if (form.password.length < 6) return t('passwordHelp');
  if (form.confirmPassword !== form.password) return t('passwordMismatch');
  if (challengeWrong(form.captcha, challenge)) return t('captchaInvalid');
  return null;
}

/** The sign-in or registration failure as the dialog shows it. */
export function authErrorText(text: string, tab: AuthTab, t: Translate): string {
  if (text.includes('Failed to fetch')) return t('authConnectionFailed');
  if (text.includes('INVALID_CREDENTIALS') || text.includes('401')) return t('authInvalidCredentials');
  if (text.includes('USERNAME_TAKEN') || text.includes('409')) return t('authUsernameTaken');
  if (text.includes('USERNAME_INVALID')) return t('usernameHelp');
  if (text.includes('EMAIL_INVALID')) return t('emailInvalid');
  if (text.includes('PASSWORD_TOO_SHORT')) return t('passwordHelp');
  return `${t(tab === 'login' ? 'loginFailed' : 'registerFailed')}${t('authRetryLater')}`;
}

export function authController(deps: AuthControllerDeps) {
  const doc = deps.doc ?? document;
  const storage = deps.storage ?? localStorage;
  const now = deps.now ?? Date.now;
  const random = deps.random ?? Math.random;
  const text = (key: string) => cloudText(deps.t, deps.getLanguage(), key);
  const base = () => (deps.cloudBase ?? (() => pageCloudBase()))();
  const challenges: Record<AuthTab, ArithmeticChallenge> = { login: createArithmeticChallenge(random), register: createArithmeticChallenge(random) };
  let activeTab: AuthTab = 'login';

  /** The configured address, or a failure whose text says why the service cannot be used. */
  function serviceUrl(): string {
    const resolved = base();
    if (resolved.ok) return resolved.url;
    throw new Error(text(CLOUD_BASE_TEXT_KEYS[resolved.reason]));
  }

  const request = (path: string, options: { method?: 'GET' | 'POST'; body?: unknown } = {}, token?: string): Promise<JsonObject> =>
    Promise.resolve().then(() => cloudApiRequest(serviceUrl(), path, options, token, deps.fetch));

  const byId = (id: string) => doc.getElementById(id);
  const valueOf = (id: string) => {
    const element = byId(id);
    return element instanceof HTMLInputElement || element instanceof HTMLSelectElement || element instanceof HTMLTextAreaElement ? element.value : '';
  };
  const checked = (id: string) => {
    const element = byId(id);
    return element instanceof HTMLInputElement && element.checked;
  };
  const setText = (id: string, value: string) => {
    const element = byId(id);
    if (element) element.textContent = value;
  };
  const setDisabled = (id: string, disabled: boolean) => {
    const element = byId(id);
    if (element instanceof HTMLButtonElement) element.disabled = disabled;
  };

  function showMessage(id: string, message: string, kind: 'error' | 'success' | '' = '') {
    const element = byId(id);
    if (!element) return;
    element.textContent = message;
    element.className = `auth-message${kind ? ` is-${kind}` : ''}`;
  }
  const showTabMessage = (tab: AuthTab, message: string, kind: 'error' | 'success' | '' = '') =>
    showMessage(tab === 'login' ? 'loginMessage' : 'registerMessage', message, kind);

  const userName = (session: AuthSession | null) => session?.user.displayName || session?.user.username || '';

  function syncProfileUi() {
    const user = sessions.getSession()?.user;
    if (!user) return;
    setText('profileName', user.displayName || user.username);
    setText('profileUsername', user.username);
    setText('profilePlan', deps.t('profileFreePlan'));
    setText('profileStatus', user.status === 'active' ? deps.t('profileActive') : user.status);
    const created = user.createdAt ? new Date(user.createdAt) : null;
    setText('profileCreatedAt', created && !Number.isNaN(created.getTime()) ? created.toLocaleString() : '-');
  }

  function syncAuthUi() {
    const signedIn = sessions.isAuthenticated();
    const button = byId('authButton');
    if (button) {
      const name = userName(sessions.getSession());
      button.classList.toggle('is-authenticated', signedIn);
      const label = signedIn ? `${deps.t('loggedInAs')} ${name}` : deps.t('login');
      button.title = label;
      button.setAttribute('aria-label', label);
      const span = button.querySelector('span');
      if (span) span.textContent = signedIn ? name : deps.t('login');
      const badge = button.querySelector('b');
      if (badge) badge.textContent = signedIn ? deps.t('profileFreePlan') : '';
    }
    if (signedIn) syncProfileUi();
    deps.setAuthenticated(signedIn);
  }

  function refreshAuthCaptcha(tab: AuthTab) {
    challenges[tab] = createArithmeticChallenge(random);
    setText(`${tab}CaptchaChallenge`, challenges[tab].label);
    const field = byId(`${tab}Captcha`);
    if (field instanceof HTMLInputElement) field.value = '';
  }

  function setAuthTab(tab: AuthTab) {
    activeTab = tab === 'register' ? 'register' : 'login';
    const registering = activeTab === 'register';
    byId('loginModal')?.classList.toggle('is-registering', registering);
    setText('loginTitle', deps.t(registering ? 'register' : 'loginTitle'));
    setText('authBrandTitle', deps.t(registering ? 'register' : 'loginTitle'));
    setText('authBrandHint', deps.t(registering ? 'registerHint' : 'loginHint'));
    for (const element of doc.querySelectorAll('[data-auth-tab]')) {
      const active = element.getAttribute('data-auth-tab') === activeTab;
      element.classList.toggle('is-active', active);
      if (active) element.setAttribute('aria-selected', 'true');
      else element.removeAttribute('aria-selected');
    }
    for (const element of doc.querySelectorAll<HTMLElement>('[data-auth-pane]')) {
      const active = element.getAttribute('data-auth-pane') === activeTab;
      element.classList.toggle('is-active', active);
      element.hidden = !active;
    }
    showTabMessage(activeTab, '');
  }

  function syncAuthForm() {
    setAuthTab('login');
    refreshAuthCaptcha('login');
    refreshAuthCaptcha('register');
    showTabMessage('login', '');
    showTabMessage('register', '');
  }

  const sessions = authSessionKeeper({
    storage,
    storageKey: deps.storageKey,
    credentials: deps.credentials,
    now,
    postRefresh: (refreshToken) => request('/api/auth/refresh', { method: 'POST', body: { refreshToken } }),
    getMe: (token) => request('/api/me', {}, token),
    onChange: () => syncAuthUi(),
    onExpired: () => {
      deps.setPanelOpen('profileModal', false);
      syncAuthForm();
      deps.setPanelOpen('loginModal', true);
      deps.setStatus(deps.t('sessionExpired'));
    },
    expiredText: () => deps.t('sessionExpired'),
  });

  function ensureAuthenticated(): boolean {
    if (sessions.isAuthenticated()) return true;
    const resolved = base();
    deps.setStatus(resolved.ok ? deps.t('loginRequired') : text(CLOUD_BASE_TEXT_KEYS[resolved.reason]));
    syncAuthForm();
    deps.setPanelOpen('loginModal', true);
    return false;
  }

  /** The service's address is refused or missing: say so in the tab and the status, and send nothing. */
  function refuseWithoutService(tab: AuthTab): boolean {
    const resolved = base();
    if (resolved.ok) return false;
    const message = text(CLOUD_BASE_TEXT_KEYS[resolved.reason]);
    showTabMessage(tab, message, 'error');
    deps.setStatus(message);
    return true;
  }

  async function submitLogin() {
    const form: LoginForm = { username: valueOf('loginUsername').trim(), password: valueOf('loginPassword'), captcha: valueOf('loginCaptcha').trim() };
    const invalid = validateLoginForm(form, challenges.login, deps.t) ?? (checked('loginTermsAccepted') ? null : deps.t('termsRequired'));
    if (invalid) return showTabMessage('login', invalid, 'error');
    await sendSignIn('login', '/api/auth/login', { username: form.username, password: form.password }, () =>
      deps.setStatus(`${deps.t('loggedInAs')} ${userName(sessions.getSession())}`),
    );
  }

  /**
   * Sends a filled-in form of the sign-in dialog. A reply that signs the user in
   * is kept and the dialog says so and closes, then `signedIn` runs; a refusal
   * is shown on the form with a new challenge.
   */
  async function sendSignIn(tab: AuthTab, path: string, body: Record<string, unknown>, signedIn: () => void): Promise<void> {
    if (refuseWithoutService(tab)) return;
    showTabMessage(tab, '');
    const button = `${tab}Account`;
    setDisabled(button, true);
    try {
      sessions.acceptReply(await request(path, { method: 'POST', body }));
      syncProfileUi();
      showTabMessage(tab, deps.t(`${tab}Success`), 'success');
      deps.setPanelOpen('loginModal', false);
      signedIn();
    } catch (error) {
      refreshAuthCaptcha(tab);
      const message = authErrorText(errorText(error), tab, deps.t);
      showTabMessage(tab, message, 'error');
      deps.setStatus(message);
    } finally {
      setDisabled(button, false);
    }
  }

  async function submitRegister() {
    const form: RegisterForm = {
      username: valueOf('registerUsername').trim(),
      email: valueOf('registerEmail').trim(),
      password: valueOf('registerPassword'),
      confirmPassword: valueOf('registerPasswordConfirm'),
      captcha: valueOf('registerCaptcha').trim(),
    };
    const invalid = validateRegisterForm(form, challenges.register, deps.t) ?? (checked('registerTermsAccepted') ? null : deps.t('termsRequired'));
    if (invalid) return showTabMessage('register', invalid, 'error');
    const body = {
      username: form.username,
      email: form.email,
      password: form.password,
      role: valueOf('authRole').trim(),
      organization: valueOf('authOrganization').trim(),
      useCase: valueOf('authUseCase').trim(),
      acquisitionChannel: valueOf('authAcquisitionChannel').trim(),
      marketingConsent: checked('authMarketingConsent'),
    };
    await sendSignIn('register', '/api/auth/register', body, () => deps.setStatus(deps.t('registerSuccess')));
  }

  async function submitFeedback() {
    if (!ensureAuthenticated()) return;
    const category = valueOf('feedbackCategory') || 'suggestion';
    const title = valueOf('feedbackSubject').trim();
    const content = valueOf('feedbackContent').trim();
    const contact = valueOf('feedbackContact').trim();
    if (!title) return showMessage('feedbackMessage', `${deps.t('feedbackSubject')} ${deps.t('requiredField')}`, 'error');
    if (!content) return showMessage('feedbackMessage', `${deps.t('feedbackContent')} ${deps.t('requiredField')}`, 'error');
    setDisabled('submitFeedback', true);
    setText('submitFeedback', deps.t('feedbackSubmitting'));
    showMessage('feedbackMessage', '');
    try {
      await sessions.withAuthRetry((token) => request('/api/feedback', { method: 'POST', body: { category, title, content, contact } }, token));
      showMessage('feedbackMessage', deps.t('feedbackSubmitted'), 'success');
      const form = byId('feedbackForm');
      if (form instanceof HTMLFormElement) form.reset();
      deps.setStatus(deps.t('feedbackSubmitted'));
    } catch (error) {
      showMessage('feedbackMessage', deps.t('feedbackSubmitFailed'), 'error');
      deps.setStatus(errorText(error));
    } finally {
      setDisabled('submitFeedback', false);
      setText('submitFeedback', deps.t('feedbackSubmit'));
    }
  }

  return {
    ensureAuthenticated,
    getAccessToken: sessions.getAccessToken,
    getSession: sessions.getSession,
    isAuthenticated: sessions.isAuthenticated,
    handleAuthButtonClick() {
      if (sessions.isAuthenticated()) {
        syncProfileUi();
        deps.setPanelOpen('profileModal', true);
        return;
      }
      syncAuthForm();
      deps.setPanelOpen('loginModal', true);
      const resolved = base();
      if (!resolved.ok) deps.setStatus(text(CLOUD_BASE_TEXT_KEYS[resolved.reason]));
    },
    logoutAccount() {
      sessions.setSession(null);
      deps.setPanelOpen('profileModal', false);
      deps.setStatus(deps.t('logout'));
    },
    refreshAuthCaptcha,
    restoreActiveAuthTab: () => {
      setAuthTab(activeTab);
      setText('loginCaptchaChallenge', challenges.login.label);
      setText('registerCaptchaChallenge', challenges.register.label);
    },
    setAuthTab,
    submitFeedback,
    submitLogin,
    submitRegister,
    syncAuthForm,
    syncAuthUi,
    syncFeedbackForm: () => showMessage('feedbackMessage', ''),
    syncProfileUi,
    /** The start-up check; without a usable service address the user stays signed out and nothing is sent. */
    async validateStoredSession() {
      const resolved = base();
      if (!resolved.ok) {
        syncAuthUi();
        if (resolved.reason !== 'notConfigured') deps.setStatus(text(CLOUD_BASE_TEXT_KEYS[resolved.reason]));
        return;
      }
      await sessions.validateStoredSession();
      syncAuthUi();
    },
    withAuthRetry: sessions.withAuthRetry,
    /** A cloud request with the signed-in user's token (refreshed and retried as needed). */
    authenticatedRequest: (path: string, options: { method?: 'GET' | 'POST'; body?: unknown } = {}) =>
      sessions.withAuthRetry((token) => request(path, options, token)),
    /** The cloud service's base address, or null when it cannot be used. */
    serviceBaseUrl: (): string | null => {
      const resolved = base();
      return resolved.ok ? resolved.url : null;
    },
    /** Settles once every keyring write so far is done. */
    flush: sessions.flush,
  };
}

export type AuthController = ReturnType<typeof authController>;
