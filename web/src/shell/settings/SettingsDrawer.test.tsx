import { act, type ReactNode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { en } from "../../i18n/en";
import { createInitialStudioState, studioActions } from "../../kit/store";
import { getStudioCommands, registerStudioCommands, type StudioCommands } from "../../kit/studio-commands";
import { renderInShell, typeInto } from "../project/renderInShell";
import { memoryStorage } from "../../model/project/testStorage";
import { memoryCredentialStore, type CredentialStore } from "../../kit/settings/credentialStore";
import { OPENVERSE_STORAGE_KEY, TTS_STORAGE_KEY } from "../../kit/settings/serviceCredentials";
import { SettingsDrawer } from "./SettingsDrawer";
import { configureSettingsDrawer, settingsDrawerSetup } from "../../kit/settings/settingsDrawerSetup";

const cleanups: Array<() => void> = [];
const original = getStudioCommands();

async function render(element: ReactNode): Promise<HTMLElement> {
  const { host, cleanup } = await renderInShell(element);
  cleanups.push(cleanup);
  return host;
}


const fieldByLabel = (host: HTMLElement, label: string) =>
  [...host.querySelectorAll("label")].find((l) => l.querySelector("span")?.textContent === label)?.querySelector("input, select") as
    | HTMLInputElement
    | undefined;

const VECTOR_LABEL_SIZE = en.vectorPlaceLabelSize;
let calls: unknown[][];
beforeEach(() => {
  calls = [];
  const record = new Proxy({} as StudioCommands, {
    get: (_target, name: string) => (...args: unknown[]) => void calls.push([name, ...args]),
  });
  registerStudioCommands(record);
  act(() => studioActions.setPreferences({ ...createInitialStudioState().preferences, language: "en" }));
});
afterEach(() => {
  while (cleanups.length) cleanups.pop()!();
  registerStudioCommands(original);
});

function configure(credentials: CredentialStore = memoryCredentialStore()) {
  const storage = memoryStorage();
  configureSettingsDrawer({
    credentials,
    storage,
    ttsVoiceList: (provider) =>
      provider === "aliyun-cosyvoice" ? [{ id: "longanyang", label: "Voice A" }] : [{ id: "male-qn-qingse", label: "Voice B" }],
    ttsDefaults: { ...settingsDrawerSetup().ttsDefaults, aliyunVoice: "longanyang", minimaxVoice: "male-qn-qingse" },
  });
  return storage;
}

describe("settings drawer", () => {
  it("disables the terrain fields while terrain is off and shows the token field only where a source needs one", async () => {
    configure();
    const host = await render(<SettingsDrawer />);
    expect(fieldByLabel(host, en.terrainAccessToken)).toBeUndefined();
    act(() => studioActions.setPreferences({ terrainEnabled: false, terrainSource: "maptiler-terrain" }));
    expect(host.querySelector(".terrain-provider-config")!.classList.contains("is-disabled")).toBe(true);
    expect(host.querySelector<HTMLSelectElement>("#terrainSource")!.disabled).toBe(true);
    expect(host.querySelector<HTMLInputElement>(`input[aria-label="${en.terrainExaggeration}"]`)!.disabled).toBe(true);
    expect(host.querySelector<HTMLInputElement>("#atmosphereToggle")!.disabled).toBe(false);
    expect(host.querySelector('input[type="password"]')).not.toBeNull();
  });

  it("shows the saturation in whole percent and sends changes through the studio commands", async () => {
    configure();
    const host = await render(<SettingsDrawer />);
    expect(host.querySelector<HTMLInputElement>("#imagerySaturation")!.value).toBe("115");
    expect(host.querySelector("#imagerySaturationValue")!.textContent).toBe("115%");
    act(() => host.querySelector<HTMLInputElement>("#placeLabelsToggle")!.click());
    act(() => typeInto(host.querySelector<HTMLInputElement>(`input[aria-label="${VECTOR_LABEL_SIZE}"]`)!, ""));
    expect(calls).toEqual([
      ["setPlaceLabelsEnabled", true],
      ["setVectorPlaceLabelSize", 0],
    ]);
  });

  it("keeps credentials out of local storage, trims the audio library's and says they last for this session", async () => {
    const credentials = memoryCredentialStore();
    const storage = configure(credentials);
    const host = await render(<SettingsDrawer />);
    await act(async () => typeInto(fieldByLabel(host, "Client Secret")!, "  secret-1  "));
    await act(async () => typeInto(fieldByLabel(host, "Client ID")!, " id-1 "));
    const [, aliyunBlock] = host.querySelectorAll(".tts-provider-config");
    await act(async () => typeInto(aliyunBlock.querySelector<HTMLInputElement>("input[type=password]")!, " key "));
    await vi.waitFor(async () => expect(await credentials.get("speech.aliyunApiKey")).toBe(" key "));
    expect(await credentials.get("openverse.clientSecret")).toBe("secret-1");
    expect(storage.getItem(OPENVERSE_STORAGE_KEY)).toBe(JSON.stringify({ clientId: "id-1" }));
    expect(storage.getItem(TTS_STORAGE_KEY)).not.toContain("key");
    expect(host.querySelector(".is-session-only")).not.toBeNull();
  });

  it("lays a field typed before the stored credentials arrive over them, without saving blanks over the stored secret", async () => {
    const kept = memoryCredentialStore();
    await kept.set("openverse.clientSecret", "kept-secret");
    let release = () => {};
    const gate = new Promise<void>((resolve) => (release = resolve));
    const slow: CredentialStore = { ...kept, get: async (name) => (await gate, kept.get(name)) };
    configure(slow);
    const host = await render(<SettingsDrawer />);
    await act(async () => typeInto(fieldByLabel(host, "Client ID")!, "early-id"));
    expect(await kept.get("openverse.clientSecret")).toBe("kept-secret");
    await act(async () => release());
    await vi.waitFor(() => expect(fieldByLabel(host, "Client Secret")!.value).toBe("kept-secret"));
    expect(fieldByLabel(host, "Client ID")!.value).toBe("early-id");
    expect(await kept.get("openverse.clientSecret")).toBe("kept-secret");
    await vi.waitFor(() => expect(settingsDrawerSetup().storage.getItem(OPENVERSE_STORAGE_KEY)).toBe(JSON.stringify({ clientId: "early-id" })));
  });

  it("picks the custom voice entry for an unknown voice and clears the voice when it is chosen", async () => {
    configure();
    const host = await render(<SettingsDrawer />);
    const voiceSelect = fieldByLabel(host, en.defaultVoice) as unknown as HTMLSelectElement;
    expect(voiceSelect.value).toBe("longanyang");
    expect(host.querySelector(".subtitle-custom-voice")).toBeNull();
    await act(async () => {
      voiceSelect.value = "__custom__";
      voiceSelect.dispatchEvent(new Event("change", { bubbles: true }));
    });
    expect(host.querySelector<HTMLInputElement>(".subtitle-custom-voice input")!.value).toBe("");
  });
});
