import { describe, expect, it } from 'vitest';
import { memoryCredentialStore } from '../../kit/settings/credentialStore';
import { authController } from './authController';

// The two forms as the sign-in dialog draws them, filled in and agreed to.
const FORMS = `
  <form id="loginForm">
    <input id="loginUsername" value="ada" /><input id="loginPassword" value="secret1" />
    <input id="loginCaptcha" value="0" /><input id="loginTermsAccepted" type="checkbox" checked />
    <p id="loginMessage"></p><button id="loginAccount"></button>
  </form>
  <form id="registerForm">
    <input id="registerUsername" value="ada" /><input id="registerEmail" value="ada@example.org" />
    <input id="registerPassword" value="secret1" /><input id="registerPasswordConfirm" value="secret1" />
    <input id="registerCaptcha" value="0" /><input id="registerTermsAccepted" type="checkbox" checked />
    <select id="authRole"><option value="education" selected>education</option></select>
    <input id="authOrganization" /><input id="authUseCase" /><input id="authAcquisitionChannel" />
    <input id="authMarketingConsent" type="checkbox" />
    <p id="registerMessage"></p><button id="registerAccount"></button>
  </form>`;

function signInDialog() {
  document.body.innerHTML = FORMS;
  const panels: [string, boolean][] = [];
  const sent: string[] = [];
  const store = new Map<string, string>();
  const controller = authController({
    storageKey: 'vistaroam.auth',
    setAuthenticated: () => undefined,
    setPanelOpen: (name, open) => void panels.push([name, open]),
    setStatus: () => undefined,
    t: (key) => key,
    getLanguage: () => 'en',
    credentials: () => memoryCredentialStore(),
    storage: { getItem: (key) => store.get(key) ?? null, setItem: (key, value) => void store.set(key, value), removeItem: (key) => void store.delete(key) },
    cloudBase: () => ({ ok: true, url: 'http://127.0.0.1:9' }),
    fetch: async (url) => {
      sent.push(new URL(url).pathname);
      return new Response(JSON.stringify({ accessToken: 'at-1', refreshToken: 'rt-1', user: { username: 'ada', status: 'active' } }), { status: 200 });
    },
    // Every challenge is 2 - 2.
    random: () => 0,
  });
  return { controller, panels, sent };
}

describe('sign-in dialog', () => {
  it.each([
    ['a sign-in', 'submitLogin', '/api/auth/login', 'loginMessage'],
    ['a registration', 'submitRegister', '/api/auth/register', 'registerMessage'],
  ] as const)('closes after %s that succeeded', async (_case, submit, path, messageId) => {
    const { controller, panels, sent } = signInDialog();
    await controller[submit]();
    expect(sent).toEqual([path]);
    expect(document.getElementById(messageId)?.classList.contains('is-success')).toBe(true);
    expect(panels).toContainEqual(['loginModal', false]);
  });
});
