// A settings record of plain texts kept in two places: its ordinary fields as JSON
// in local storage, its secret fields in the credential store. Local storage never
// holds a secret; one found there (written by an older build) is moved over.

import type { KeyValueStorage } from "../../model/project/projectTypes";
import type { CredentialStore } from "./credentialStore";
import { isRecord } from "../../json/records";

export interface SecretRecordOptions<T extends Record<string, string>> {
  storage: KeyValueStorage;
  storageKey: string;
  defaults: T;
  /** Field name to the credential name that holds it. */
  secretFields: Partial<Record<keyof T & string, string>>;
  credentials: CredentialStore;
  /** Called after each save (for example to announce the change). */
  onSaved?: (record: T) => void;
}

function readStored(storage: KeyValueStorage, key: string): Record<string, unknown> {
  try {
    const parsed: unknown = JSON.parse(storage.getItem(key) ?? "null");
    return isRecord(parsed) ? parsed : {};
  } catch {
    return {};
  }
}

export function secretRecordStore<T extends Record<string, string>>(options: SecretRecordOptions<T>) {
  const secretEntries = Object.entries(options.secretFields) as [keyof T & string, string][];
  const isSecret = (field: string) => field in options.secretFields;
  // Saves run one after another, so the last keystroke's record is the one that stays.
  let writes: Promise<void> = Promise.resolve();

  function writePlain(record: T): void {
    const plain = Object.fromEntries(Object.entries(record).filter(([field]) => !isSecret(field)));
    options.storage.setItem(options.storageKey, JSON.stringify(plain));
  }

  /** The ordinary fields over the defaults, at once; secret fields keep their defaults. */
  function readPlain(): T {
    const stored = readStored(options.storage, options.storageKey);
    const record: Record<string, string> = { ...options.defaults };
    for (const [field, value] of Object.entries(stored)) {
      if (typeof value === "string" && !isSecret(field)) record[field] = value;
    }
    return record as T;
  }

  async function read(): Promise<T> {
    const stored = readStored(options.storage, options.storageKey);
    const record: Record<string, string> = readPlain();
    let legacySecretFound = false;
    for (const [field, name] of secretEntries) {
      const legacy = stored[field];
      if (typeof legacy === "string" && legacy) {
        legacySecretFound = true;
        await options.credentials.set(name, legacy);
      }
      record[field] = (await options.credentials.get(name)) || options.defaults[field] || "";
    }
    if (legacySecretFound) writePlain(record as T);
    return record as T;
  }

  function save(record: T): Promise<void> {
    const snapshot = { ...record };
    // A failed save does not stop the ones after it.
    writes = writes.catch(() => undefined).then(async () => {
      writePlain(snapshot);
      for (const [field, name] of secretEntries) await options.credentials.set(name, snapshot[field] ?? "");
      options.onSaved?.(snapshot);
    });
    return writes;
  }

  return { read, readPlain, save };
}
