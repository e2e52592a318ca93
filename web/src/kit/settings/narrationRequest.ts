// What a narration run is asked for and what it answers, and the options a
// run takes from the stored speech settings.
import type { ShotTiming } from '../../model/narrationTiming';
import type { TtsSettings } from './serviceCredentials';

export interface NarrationOptions {
  provider: string;
  apiKey: string;
  endpoint: string;
  model: string;
  voice: string;
  speed: number;
  volume: number;
  pitch: number;
}

export interface NarrationResult {
  generated: number;
  failed: number;
  firstError?: string;
  shotTimings?: ShotTiming[];
  timelineDuration?: number;
}

export type NarrationScope = 'clip' | 'all';

export interface NarrationRequest {
  clipId: string;
  scope: NarrationScope;
  provider?: string;
  voice?: string;
  speed?: number;
  volume?: number;
  pitch?: number;
}

/** The options of one provider from the stored settings, with what the caller chose over them. */
export function narrationOptionsFromSettings(settings: TtsSettings, request: Omit<NarrationRequest, 'clipId' | 'scope'> = {}): NarrationOptions {
  const provider = request.provider || settings.provider;
  const aliyun = provider === 'aliyun-cosyvoice';
  return {
    provider,
    apiKey: aliyun ? settings.aliyunApiKey : settings.minimaxApiKey,
    endpoint: aliyun ? settings.aliyunEndpoint : settings.minimaxEndpoint,
    model: aliyun ? settings.aliyunModel : settings.minimaxModel,
    voice: request.voice || (aliyun ? settings.aliyunVoice : settings.minimaxVoice),
    speed: request.speed ?? 1,
    volume: request.volume ?? 1,
    pitch: request.pitch ?? 1,
  };
}
