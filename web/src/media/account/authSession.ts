// The cloud login session: kept across restarts, refreshed ahead of its expiry,
// and the retry rule every authenticated request runs through. Its tokens live
// in the credential store (the keyring); local storage keeps only the rest of
// the session (user, expiry) under "vistaroam.auth".
import type { KeyValueStorage } from '../../model/project/projectTypes';
import type { CredentialStore } from '../../kit/settings/credentialStore';
import { isRecord, type JsonObject } from '../../json/records';
import { errorText } from '../../bridge/errorText';

export interface CloudUser {
  username: string;
  displayName?: string;
  status: string;
  createdAt?: string;
}

export interface AuthSession {
  accessToken: string;
  refreshToken: string;
  expiresAt?: number;
  user: CloudUser;
  [field: string]: unknown;
}

/** The credential entry holding the session's two tokens as JSON. */
export const SESSION_SECRET_NAME = 'cloud.session';

/** A session is refreshed when its expiry lies at most this far ahead. */
export const REFRESH_AHEAD_MS = 60_000;

export const isAuthExpiredError = (text: string) => /AUTH_EXPIRED|TOKEN_EXPIRED|401|unauthorized/i.test(text);


function readUser(value: unknown): CloudUser {
  const user = isRecord(value) ? value : {};
  const text = (field: string) => (typeof user[field] === 'string' ? (user[field] as string) : undefined);
  const result: CloudUser = { ...user, username: text('username') ?? '', status: text('status') ?? '' };
  return result;
}

/** A service reply as a session, its expiry completed from expiresIn when it has none. */
export function sessionFromReply(reply: JsonObject, now: number): AuthSession {
  const session: AuthSession = {
    ...reply,
    accessToken: typeof reply.accessToken === 'string' ? reply.accessToken : '',
    refreshToken: typeof reply.refreshToken === 'string' ? reply.refreshToken : '',
    user: readUser(reply.user),
  };
  const expiresAt = Number(reply.expiresAt);
  const expiresIn = Number(reply.expiresIn);
  if (Number.isFinite(expiresAt) && reply.expiresAt !== undefined && reply.expiresAt !== null) session.expiresAt = expiresAt;
  else if (Number.isFinite(expiresIn) && expiresIn !== 0) session.expiresAt = now + expiresIn * 1000;
  else delete session.expiresAt;
  return session;
}

export interface AuthSessionDeps {
  storage: KeyValueStorage;
  storageKey: string;
  credentials(): CredentialStore;
  now(): number;
  /** The service's login-refresh call: POST "/api/auth/refresh" {refreshToken}. */
  postRefresh(refreshToken: string): Promise<JsonObject>;
  /** The service's profile call: GET "/api/me" with the token. */
  getMe(token: string): Promise<JsonObject>;
  /** Every change of the session (after it is stored). */
  onChange(session: AuthSession | null): void;
  /** The session ended during a request: the sign-in dialog takes over. */
  onExpired(): void;
  /** The text a caller gets when the session could not be kept. */
  expiredText(): string;
}

function readStored(storage: KeyValueStorage, key: string): JsonObject {
  try {
    const parsed: unknown = JSON.parse(storage.getItem(key) ?? 'null');
    return isRecord(parsed) ? parsed : {};
  } catch {
    return {};
  }
}

export function authSessionKeeper(deps: AuthSessionDeps) {
  let session: AuthSession | null = null;
  // One refresh at a time: requests that find the token expired wait for it,
  // so a rotating refresh token is never spent twice.
  let refreshing: Promise<string> | null = null;
  let writes: Promise<void> = Promise.resolve();

  function store(next: AuthSession | null): void {
    const stored = readStored(deps.storage, deps.storageKey);
    let plain: JsonObject | null = null;
    if (next) {
      const { accessToken: _access, refreshToken: _refresh, ...rest } = next;
      plain = rest;
    }
    deps.storage.setItem(deps.storageKey, JSON.stringify({ ...stored, session: plain }));
    const secret = next ? JSON.stringify({ accessToken: next.accessToken, refreshToken: next.refreshToken }) : '';
    writes = writes.catch(() => undefined).then(() => deps.credentials().set(SESSION_SECRET_NAME, secret));
  }

  function setSession(next: AuthSession | null): void {
    session = next;
    store(next);
    deps.onChange(next);
  }

  function expire(): Error {
    setSession(null);
    deps.onExpired();
    return new Error(deps.expiredText());
  }

  async function refreshOnce(): Promise<string> {
    const previous = session;
    if (!previous?.refreshToken) throw expire();
    let reply: JsonObject;
    try {
      reply = await deps.postRefresh(previous.refreshToken);
    } catch {
      throw expire();
    }
    const next = sessionFromReply(reply, deps.now());
    if (!next.refreshToken) next.refreshToken = previous.refreshToken;
    if (!next.accessToken) throw expire();
    setSession(next);
    return next.accessToken;
  }

  function refresh(): Promise<string> {
    refreshing ??= refreshOnce().finally(() => {
      refreshing = null;
    });
    return refreshing;
  }

  async function withAuthRetry<T>(request: (token: string) => Promise<T>): Promise<T> {
    if (refreshing) await refreshing;
    if (!session?.accessToken) throw expire();
    let token = session.accessToken;
    if (session.expiresAt !== undefined && session.expiresAt <= deps.now() + REFRESH_AHEAD_MS) token = await refresh();
    try {
      return await request(token);
    } catch (error) {
      if (!isAuthExpiredError(errorText(error))) throw error;
    }
    // Another request may have refreshed while this one ran: use its token.
    const current = session as AuthSession | null;
    const renewed = refreshing ? await refreshing : current && current.accessToken !== token ? current.accessToken : await refresh();
    try {
      return await request(renewed);
    } catch (error) {
      if (isAuthExpiredError(errorText(error))) expire();
      throw error;
    }
  }

  /** Reads the stored session: its plain part from local storage, its tokens from the keyring. */
  async function load(): Promise<AuthSession | null> {
    const stored = readStored(deps.storage, deps.storageKey).session;
    if (!isRecord(stored)) return null;
    let tokens: JsonObject = {};
    try {
      const parsed: unknown = JSON.parse((await deps.credentials().get(SESSION_SECRET_NAME)) || '{}');
      if (isRecord(parsed)) tokens = parsed;
    } catch {
      tokens = {};
    }
    const accessToken = typeof tokens.accessToken === 'string' ? tokens.accessToken : '';
    if (!accessToken) return null;
    const loaded: AuthSession = {
      ...stored,
      accessToken,
      refreshToken: typeof tokens.refreshToken === 'string' ? tokens.refreshToken : '',
      user: readUser(stored.user),
    };
    if (typeof stored.expiresAt !== 'number') delete loaded.expiresAt;
    return loaded;
  }

  /** The start-up check: silent, signed out at worst. */
  async function validateStoredSession(): Promise<void> {
    const loaded = await load();
    if (!loaded) {
      session = null;
      deps.onChange(null);
      return;
    }
    session = loaded;
    try {
      const reply = await deps.getMe(loaded.accessToken);
      setSession({ ...loaded, user: readUser(reply.user) });
      return;
    } catch {
      // Fall through to the refresh.
    }
    try {
      const reply = await deps.postRefresh(loaded.refreshToken);
      const next = sessionFromReply(reply, deps.now());
      setSession(next.accessToken ? next : null);
    } catch {
      setSession(null);
    }
  }

  return {
    getSession: () => session,
    getAccessToken: () => session?.accessToken || undefined,
    isAuthenticated: () => Boolean(session?.accessToken),
    setSession,
    /** Sets the session from a service reply (login, registration). */
    acceptReply: (reply: JsonObject) => setSession(sessionFromReply(reply, deps.now())),
    withAuthRetry,
    validateStoredSession,
    /** Settles once the keyring has every write so far (tests, shutdown). */
    flush: () => writes,
  };
}

export type AuthSessionKeeper = ReturnType<typeof authSessionKeeper>;
