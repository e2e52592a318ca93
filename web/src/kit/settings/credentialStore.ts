// Secrets (access tokens, API keys, client secrets) live in the system keyring,
// reached through the back end's credential operations. Without a keyring they
// are kept in memory for this session only, and the settings say so. A secret is
// never logged and never put into an error text.

export interface CredentialStore {
  /** True when stored secrets outlive this session. */
  readonly persistent: boolean;
  /** The secret stored under the name, or "" when there is none. */
  get(name: string): Promise<string>;
  /** Stores the secret; an empty secret removes the entry. */
  set(name: string, secret: string): Promise<void>;
  delete(name: string): Promise<void>;
}

export type InvokeOperation = (name: string, args?: Record<string, unknown>) => Promise<unknown>;

/** Channel operations of the back end's keyring access, outside the command table. */
export const CREDENTIAL_OPERATIONS = {
  status: "credentials.status",
  get: "credentials.get",
  set: "credentials.set",
  delete: "credentials.delete",
} as const;

/** Names under which the interface keeps its secrets. */
export const SECRET_NAMES = {
  terrainAccessToken: "terrain.accessToken",
  cesiumIonToken: "imagery.cesiumIonToken",
  geovisEarthToken: "imagery.geovisEarthToken",
  aliyunApiKey: "speech.aliyunApiKey",
  minimaxApiKey: "speech.minimaxApiKey",
  openverseClientSecret: "openverse.clientSecret",
} as const;

export function memoryCredentialStore(): CredentialStore {
  const secrets = new Map<string, string>();
  return {
    persistent: false,
    get: async (name) => secrets.get(name) ?? "",
    set: async (name, secret) => {
      if (secret) secrets.set(name, secret);
      else secrets.delete(name);
    },
    delete: async (name) => {
      secrets.delete(name);
    },
  };
}

/** Keyring access through the back end, with the session's copy in memory. */
function keyringCredentialStore(invoke: InvokeOperation, logError: (context: string) => void): CredentialStore {
  const session = memoryCredentialStore();
  const known = new Set<string>();
  return {
    persistent: true,
    async get(name) {
      if (known.has(name)) return session.get(name);
      try {
        const secret = await invoke(CREDENTIAL_OPERATIONS.get, { name });
        await session.set(name, typeof secret === "string" ? secret : "");
        known.add(name);
      } catch {
        logError(`Credential read failed: ${name}`);
      }
      return session.get(name);
    },
    async set(name, secret) {
      await session.set(name, secret);
      known.add(name);
      try {
        if (secret) await invoke(CREDENTIAL_OPERATIONS.set, { name, secret });
        else await invoke(CREDENTIAL_OPERATIONS.delete, { name });
      } catch {
        // The session keeps the secret; the message names the entry, never its value.
        logError(`Credential write failed: ${name}`);
      }
    },
    async delete(name) {
      await this.set(name, "");
    },
  };
}

/**
 * The keyring store when the back end reports a reachable keyring, else a
 * session-only store in memory.
 */
export async function connectCredentialStore(
  invoke: InvokeOperation,
  logError: (context: string) => void = (context) => console.error(context),
): Promise<CredentialStore> {
  try {
    const status = (await invoke(CREDENTIAL_OPERATIONS.status)) as { persistent?: unknown } | null;
    if (status?.persistent === true) return keyringCredentialStore(invoke, logError);
  } catch {
    logError("Credential store unavailable; secrets are kept for this session only");
  }
  return memoryCredentialStore();
}
