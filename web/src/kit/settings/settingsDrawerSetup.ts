// What the settings drawer is given by the start-up: where secrets are kept, the
// speech settings' defaults and the built-in voices of each speech provider.
import type { KeyValueStorage } from "../../model/project/projectTypes";
import { memoryCredentialStore, type CredentialStore } from "./credentialStore";
import { ttsVoiceList, type VoiceOption } from "../../model/speechVoices";
import { DEFAULT_TTS_SETTINGS, ttsSettingsStore, type TtsSettings } from "./serviceCredentials";

export type { VoiceOption };

export interface SettingsDrawerSetup {
  credentials: CredentialStore;
  storage: KeyValueStorage;
  ttsDefaults: TtsSettings;
  ttsVoiceList(provider: string): readonly VoiceOption[];
}

let setup: SettingsDrawerSetup | null = null;

export function configureSettingsDrawer(next: Partial<SettingsDrawerSetup>): void {
  setup = { ...settingsDrawerSetup(), ...next };
}

export function settingsDrawerSetup(): SettingsDrawerSetup {
  setup ??= {
    credentials: memoryCredentialStore(),
    storage: localStorage,
    ttsDefaults: { ...DEFAULT_TTS_SETTINGS },
    ttsVoiceList,
  };
  return setup;
}

/** The stored speech settings as the start-up configured them, for readers outside the drawer (nothing is announced). */
export function savedTtsSettings() {
  const current = settingsDrawerSetup();
  return ttsSettingsStore(current.storage, current.credentials, current.ttsDefaults, () => undefined);
}
