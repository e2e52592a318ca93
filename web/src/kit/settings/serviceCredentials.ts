// The two credential records the settings drawer edits: the audio library's
// client credentials and the speech services' settings with their API keys.

import type { KeyValueStorage } from "../../model/project/projectTypes";
import { SECRET_NAMES, type CredentialStore } from "./credentialStore";
import { secretRecordStore } from "./secretRecordStore";

export const OPENVERSE_STORAGE_KEY = "vistaroam:openverse-service:v1";
export const TTS_STORAGE_KEY = "vistaroam:tts-service:v1";
export const TTS_SETTINGS_CHANGED_EVENT = "vistaroam:tts-settings-changed";

export interface OpenverseCredentials extends Record<string, string> {
  clientId: string;
  clientSecret: string;
}

export interface TtsSettings extends Record<string, string> {
  provider: string;
  aliyunApiKey: string;
  aliyunEndpoint: string;
  aliyunModel: string;
  aliyunVoice: string;
  minimaxApiKey: string;
  minimaxEndpoint: string;
  minimaxModel: string;
  minimaxVoice: string;
}

/**
 * The speech settings a fresh install starts from. The drawer saves the whole
 * record on every change and stored fields win over defaults, so these must be
 * real values: an empty model or voice saved once would stay for good.
 */
export const DEFAULT_TTS_SETTINGS: Readonly<TtsSettings> = Object.freeze({
  provider: "aliyun-cosyvoice",
  aliyunApiKey: "",
  aliyunEndpoint: "https://dashscope.aliyuncs.com/api/v1/services/audio/tts/SpeechSynthesizer",
  aliyunModel: "cosyvoice-v3-flash",
  aliyunVoice: "longanyang",
  minimaxApiKey: "",
  minimaxEndpoint: "https://api.minimaxi.com/v1/t2a_v2",
  minimaxModel: "speech-2.8-hd",
  minimaxVoice: "male-qn-qingse",
});

export function openverseCredentialsStore(storage: KeyValueStorage, credentials: CredentialStore) {
  return secretRecordStore<OpenverseCredentials>({
    storage,
    storageKey: OPENVERSE_STORAGE_KEY,
    defaults: { clientId: "", clientSecret: "" },
    secretFields: { clientSecret: SECRET_NAMES.openverseClientSecret },
    credentials,
  });
}

/** The speech settings; their defaults (endpoints, models, voices) come from the speech code. */
export function ttsSettingsStore(
  storage: KeyValueStorage,
  credentials: CredentialStore,
  defaults: TtsSettings,
  announce: () => void = () => window.dispatchEvent(new Event(TTS_SETTINGS_CHANGED_EVENT)),
) {
  return secretRecordStore<TtsSettings>({
    storage,
    storageKey: TTS_STORAGE_KEY,
    defaults,
    secretFields: { aliyunApiKey: SECRET_NAMES.aliyunApiKey, minimaxApiKey: SECRET_NAMES.minimaxApiKey },
    credentials,
    onSaved: announce,
  });
}
