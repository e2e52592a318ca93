import { describe, expect, it, vi } from "vitest";
import { connectCredentialStore, memoryCredentialStore, type InvokeOperation } from "./credentialStore";
import { settingsDrawerSetup } from "./settingsDrawerSetup";
import { openverseCredentialsStore, OPENVERSE_STORAGE_KEY, ttsSettingsStore, TTS_STORAGE_KEY, type TtsSettings } from "./serviceCredentials";
import { memoryStorage } from "../../model/project/testStorage";

/** A keyring double behind the back end's credential operations. */
function fakeKeyring(options: { persistent?: boolean; failWrites?: boolean; statusFails?: boolean } = {}) {
  const entries = new Map<string, string>();
  const calls: string[] = [];
  const invoke: InvokeOperation = async (name, args = {}) => {
    calls.push(name);
    switch (name) {
      case "credentials.status":
        if (options.statusFails) throw "Command credentials.status not found";
        return { persistent: options.persistent ?? true };
      case "credentials.get":
        return entries.get(String(args.name)) ?? null;
      case "credentials.set":
        if (options.failWrites) throw "keyring locked";
        entries.set(String(args.name), String(args.secret));
        return null;
      case "credentials.delete":
        entries.delete(String(args.name));
        return null;
      default:
        throw `Command ${name} not found`;
    }
  };
  return { entries, calls, invoke };
}

describe("the credential store", () => {
  it("keeps secrets in the keyring when the back end has one", async () => {
    const keyring = fakeKeyring();
    keyring.entries.set("terrain.accessToken", "stored-token");
    const store = await connectCredentialStore(keyring.invoke);
    expect(store.persistent).toBe(true);
    expect(await store.get("terrain.accessToken")).toBe("stored-token");
    await store.set("speech.aliyunApiKey", "sk-123");
    await store.set("terrain.accessToken", "");
    expect([...keyring.entries]).toEqual([["speech.aliyunApiKey", "sk-123"]]);
  });

  it.each([
    ["no keyring reachable", { persistent: false }],
    ["a back end without credential operations", { statusFails: true }],
  ])("falls back to the session only with %s", async (_case, options) => {
    const keyring = fakeKeyring(options);
    const store = await connectCredentialStore(keyring.invoke, () => undefined);
    expect(store.persistent).toBe(false);
    await store.set("openverse.clientSecret", "s3cret");
    expect(await store.get("openverse.clientSecret")).toBe("s3cret");
    expect(keyring.entries.size).toBe(0);
  });

  it("keeps a secret for the session when the keyring refuses it, and never logs the secret", async () => {
    const keyring = fakeKeyring({ failWrites: true });
    const logged: string[] = [];
    const store = await connectCredentialStore(keyring.invoke, (text) => void logged.push(text));
    await store.set("imagery.cesiumIonToken", "ion-SECRET-value");
    expect(await store.get("imagery.cesiumIonToken")).toBe("ion-SECRET-value");
    expect(logged).toEqual(["Credential write failed: imagery.cesiumIonToken"]);
  });
});

const ttsDefaults: TtsSettings = {
  provider: "aliyun-cosyvoice",
  aliyunApiKey: "",
  aliyunEndpoint: "http://127.0.0.1:9/aliyun",
  aliyunModel: "m1",
  aliyunVoice: "v1",
  minimaxApiKey: "",
  minimaxEndpoint: "http://127.0.0.1:9/minimax",
  minimaxModel: "m2",
  minimaxVoice: "v2",
};

describe("credential records", () => {
  it("writes only the plain fields to local storage and the secret to the credential store", async () => {
    const storage = memoryStorage();
    const credentials = memoryCredentialStore();
    const announce = vi.fn();
    const tts = ttsSettingsStore(storage, credentials, ttsDefaults, announce);
    await tts.save({ ...ttsDefaults, aliyunApiKey: "sk-live", aliyunVoice: "custom-voice" });
    const local = storage.getItem(TTS_STORAGE_KEY) ?? "";
    expect(local).not.toContain("sk-live");
    expect(JSON.parse(local)).toMatchObject({ aliyunVoice: "custom-voice", provider: "aliyun-cosyvoice" });
    expect(await credentials.get("speech.aliyunApiKey")).toBe("sk-live");
    expect(announce).toHaveBeenCalledTimes(1);
    expect(await tts.read()).toMatchObject({ aliyunApiKey: "sk-live", aliyunVoice: "custom-voice", minimaxModel: "m2" });
  });

  it("moves a secret an older build left in local storage into the credential store", async () => {
    const storage = memoryStorage({
      [OPENVERSE_STORAGE_KEY]: JSON.stringify({ clientId: "id-1", clientSecret: "plain-secret", junk: 3 }),
    });
    const credentials = memoryCredentialStore();
    const record = await openverseCredentialsStore(storage, credentials).read();
    expect(record).toEqual({ clientId: "id-1", clientSecret: "plain-secret" });
    expect(storage.getItem(OPENVERSE_STORAGE_KEY)).toBe(JSON.stringify({ clientId: "id-1" }));
    expect(await credentials.get("openverse.clientSecret")).toBe("plain-secret");
  });

  it("starts the drawer's speech record from the services' defaults, so a first save stores no empty model or voice", async () => {
    const storage = memoryStorage();
    const { credentials, ttsDefaults } = settingsDrawerSetup();
    const store = ttsSettingsStore(storage, credentials, ttsDefaults, () => undefined);
    await store.save({ ...(await store.read()), aliyunApiKey: "k" });
    const stored = JSON.parse(storage.getItem(TTS_STORAGE_KEY) ?? "{}");
    expect(stored).toMatchObject({
      provider: "aliyun-cosyvoice",
      aliyunModel: "cosyvoice-v3-flash",
      aliyunVoice: "longanyang",
      minimaxModel: "speech-2.8-hd",
      minimaxVoice: "male-qn-qingse",
    });
    expect(
      [stored.aliyunEndpoint, stored.minimaxEndpoint].map((address: string) => {
        const url = new URL(address);
        return `${url.protocol}${url.pathname}`;
      }),
    ).toEqual(["https:/api/v1/services/audio/tts/SpeechSynthesizer", "https:/v1/t2a_v2"]);
  });

  it("reads the defaults from unreadable storage and keeps the last of quick saves", async () => {
    const storage = memoryStorage({ [OPENVERSE_STORAGE_KEY]: "{not json" });
    const credentials = memoryCredentialStore();
    const store = openverseCredentialsStore(storage, credentials);
    expect(await store.read()).toEqual({ clientId: "", clientSecret: "" });
    void store.save({ clientId: "a", clientSecret: "s" });
    void store.save({ clientId: "ab", clientSecret: "se" });
    await store.save({ clientId: "abc", clientSecret: "sec" });
    expect(await store.read()).toEqual({ clientId: "abc", clientSecret: "sec" });
  });
});
