import { describe, expect, it, vi } from 'vitest';
import { memoryCredentialStore } from '../../kit/settings/credentialStore';
import { authSessionKeeper, SESSION_SECRET_NAME, type AuthSessionDeps } from './authSession';
import { authErrorText, createArithmeticChallenge, validateLoginForm } from './authController';
import { cloudApiRequest, resolveCloudBase } from './cloudService';
import type { JsonObject } from '../../json/records';

const NOW = 1_800_000_000_000;

function memoryStorage() {
  const items = new Map<string, string>();
  return {
    getItem: (key: string) => items.get(key) ?? null,
    setItem: (key: string, value: string) => void items.set(key, value),
    removeItem: (key: string) => void items.delete(key),
    items,
  };
}

function keeper(overrides: Partial<AuthSessionDeps> = {}) {
  const clock = { now: NOW };
  const storage = memoryStorage();
  const credentials = memoryCredentialStore();
  const expired = vi.fn();
  let issued = 0;
  const postRefresh = vi.fn(async (_refreshToken: string): Promise<JsonObject> => {
    issued += 1;
    await Promise.resolve();
    return { accessToken: `access-${issued}`, expiresIn: 3600, user: { username: 'ada', status: 'active' } };
  });
  const sessions = authSessionKeeper({
    storage,
    storageKey: 'vistaroam.auth',
    credentials: () => credentials,
    now: () => clock.now,
    postRefresh,
    getMe: async () => ({ user: { username: 'ada', status: 'active' } }),
    onChange: () => undefined,
    onExpired: expired,
    expiredText: () => 'Your session has expired. Please sign in again.',
    ...overrides,
  });
  return { sessions, clock, storage, credentials, expired, postRefresh };
}

const signIn = (sessions: ReturnType<typeof keeper>['sessions'], expiresAt?: number) =>
  sessions.acceptReply({ accessToken: 'access-0', refreshToken: 'refresh-0', ...(expiresAt ? { expiresAt } : {}), user: { username: 'ada', status: 'active' } });

describe('cloud session', () => {
  it.each([
    ['30 s ahead', 30_000, true],
    ['45 s past', -45_000, true],
    ['61 s ahead', 61_000, false],
  ])('a session expiring %s is refreshed before the request: %s', async (_what, offset, refreshed) => {
    const { sessions, postRefresh } = keeper();
    signIn(sessions, NOW + offset);
    const tokens: string[] = [];
    await sessions.withAuthRetry(async (token) => void tokens.push(token));
    expect(postRefresh).toHaveBeenCalledTimes(refreshed ? 1 : 0);
    expect(tokens).toEqual([refreshed ? 'access-1' : 'access-0']);
    if (refreshed) {
      expect(sessions.getSession()?.refreshToken).toBe('refresh-0');
      expect(sessions.getSession()?.expiresAt).toBe(NOW + 3_600_000);
    }
  });

  it('repeats a TOKEN_EXPIRED request once; Unauthorized again logs out, another failure keeps the session', async () => {
    for (const [second, loggedOut] of [['Unauthorized', true], ['Bad Gateway', false]] as const) {
      const { sessions, expired } = keeper();
      signIn(sessions);
      const request = vi.fn().mockRejectedValueOnce(new Error('TOKEN_EXPIRED')).mockRejectedValueOnce(new Error(second));
      await expect(sessions.withAuthRetry(request)).rejects.toThrow(second);
      expect(request.mock.calls.map(([token]) => token)).toEqual(['access-0', 'access-1']);
      expect(sessions.isAuthenticated()).toBe(!loggedOut);
      expect(expired).toHaveBeenCalledTimes(loggedOut ? 1 : 0);
    }
  });

  it('shares one refresh between concurrent requests that find the token expired', async () => {
    const { sessions, postRefresh } = keeper();
    signIn(sessions, NOW + 10_000);
    const tokens = await Promise.all([1, 2, 3].map(() => sessions.withAuthRetry(async (token) => token)));
    expect(postRefresh).toHaveBeenCalledTimes(1);
    expect(tokens).toEqual(['access-1', 'access-1', 'access-1']);

    const rejecting = keeper();
    signIn(rejecting.sessions);
    const failOld = async (token: string) => {
      if (token === 'access-0') throw new Error('401 Unauthorized');
      return token;
    };
    expect(await Promise.all([rejecting.sessions.withAuthRetry(failOld), rejecting.sessions.withAuthRetry(failOld)])).toEqual(['access-1', 'access-1']);
    expect(rejecting.postRefresh).toHaveBeenCalledTimes(1);
  });

  it('a failed refresh logs out with the expiry text', async () => {
    const { sessions, expired } = keeper({ postRefresh: async () => Promise.reject(new Error('Bad Gateway')) });
    signIn(sessions, NOW);
    await expect(sessions.withAuthRetry(async () => 'never')).rejects.toThrow('Your session has expired');
    expect(sessions.getSession()).toBeNull();
    expect(expired).toHaveBeenCalledTimes(1);
  });

  it('keeps the tokens in the credential store and the rest in local storage, and reads both back', async () => {
    const first = keeper();
    signIn(first.sessions, NOW + 3_600_000);
    await first.sessions.flush();
    const stored = first.storage.items.get('vistaroam.auth') ?? '';
    expect(stored).not.toContain('access-0');
    expect(stored).not.toContain('refresh-0');
    expect(JSON.parse(await first.credentials.get(SESSION_SECRET_NAME))).toEqual({ accessToken: 'access-0', refreshToken: 'refresh-0' });

    const second = keeper({ storage: first.storage, credentials: () => first.credentials });
    await second.sessions.validateStoredSession();
    expect(second.sessions.getSession()).toMatchObject({ accessToken: 'access-0', refreshToken: 'refresh-0', expiresAt: NOW + 3_600_000 });

    const refused = keeper({
      storage: first.storage,
      credentials: () => first.credentials,
      getMe: async () => Promise.reject(new Error('Unauthorized')),
      postRefresh: async () => ({ accessToken: 'fresh', user: { username: 'ada', status: 'active' } }),
    });
    await refused.sessions.validateStoredSession();
    // The start-up check takes the refresh reply as it came: no refresh token kept.
    expect(refused.sessions.getSession()).toMatchObject({ accessToken: 'fresh', refreshToken: '' });
    expect(refused.expired).not.toHaveBeenCalled();
  });
});

describe('cloud requests and sign-in texts', () => {
  const t = (key: string) => ({ loginFailed: 'Login failed', authRetryLater: '. Please try again later.' })[key] ?? key;
  const reply = (status: number, statusText: string, body: string) => async () => new Response(body, { status, statusText });

  it.each([
    [502, 'Bad Gateway', '<html>proxy</html>', 'Bad Gateway'],
    [401, 'Unauthorized', '{"error":"TOKEN_EXPIRED"}', 'TOKEN_EXPIRED'],
    [409, 'Conflict', '{"error":""}', 'Conflict'],
    [500, 'Internal Server Error', '', 'Internal Server Error'],
  ])('a %i reply fails with its error or status text', async (status, statusText, body, message) => {
    await expect(cloudApiRequest('http://127.0.0.1:1', '/api/x', {}, undefined, reply(status, statusText, body))).rejects.toThrow(message);
  });

  it('a 409 with an empty error keeps the generic failure text', async () => {
    const error = await cloudApiRequest('http://127.0.0.1:1', '/api/auth/login', {}, undefined, reply(409, 'Conflict', '{"error":""}')).catch((e: Error) => e);
    expect(authErrorText(String(error instanceof Error ? error.message : error), 'login', t)).toBe('Login failed. Please try again later.');
    expect(authErrorText('Failed to fetch', 'login', t)).toBe('authConnectionFailed');
    expect(authErrorText('USERNAME_TAKEN', 'register', t)).toBe('authUsernameTaken');
  });

  it.each([
    [undefined, false, 'notConfigured'],
    ['http://cloud.example', false, 'insecure'],
    ['http://127.0.0.1:4000/', true, 'http://127.0.0.1:4000'],
    ['http://[::1]:4000', true, 'http://[::1]:4000'],
    ['https://cloud.example/base/', true, 'https://cloud.example/base'],
    ['ftp://cloud.example', false, 'invalid'],
  ])('the cloud address %s', (value, ok, expected) => {
    const resolved = resolveCloudBase(value);
    expect(resolved.ok).toBe(ok);
    expect(resolved.ok ? resolved.url : resolved.reason).toBe(expected);
  });

  it('checks the sign-in form in order, and a subtraction challenge is never negative', () => {
    const challenge = { label: '3 + 4', answer: 7 };
    const cases: [string, string, string, string | null][] = [
      ['', 'secret1', '7', 'authFieldRequired'],
      ['ab', 'secret1', '7', 'usernameHelp'],
      ['a'.repeat(41), 'secret1', '7', 'usernameHelp'],
      ['用户名', 'secret1', '7', 'usernameHelp'],
      ['ada@example.org', 'short', 'x', 'passwordHelp'],
      ['ada', 'secret1', '8', 'captchaInvalid'],
      ['ada', 'secret1', '7', null],
    ];
    for (const [username, password, captcha, expected] of cases) {
      expect(validateLoginForm({ username, password, captcha }, challenge, (key) => key)).toBe(expected);
    }
    const sequence = [0.1, 0.9, 0.2];
    let index = 0;
    expect(createArithmeticChallenge(() => sequence[index++ % 3])).toEqual({ label: '9 - 2', answer: 7 });
  });
});
