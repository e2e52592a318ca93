// The built-in voices of the two speech providers and the pitch presets that
// the settings drawer and the narration panel offer. A voice id counts as
// built in when it is in its provider's list; anything else is a custom voice.

export interface VoiceOption {
  id: string;
  label: string;
}

export const COSYVOICE_VOICES: readonly VoiceOption[] = Object.freeze([
  { id: "longanyang", label: "龙安洋 · 阳光男声" },
  { id: "longanhuan", label: "龙安欢 · 元气女声" },
  { id: "longfei_v3", label: "龙飞 · 热血磁性男声" },
  { id: "longyingjing_v3", label: "龙应静 · 低调冷静女声" },
  { id: "longyingling_v3", label: "龙应聆 · 温和共情女声" },
  { id: "longxiaoxia_v3", label: "龙小夏 · 沉稳权威女声" },
  { id: "longanyun_v3", label: "龙安昀 · 居家暖男" },
  { id: "longanwen_v3", label: "龙安温 · 优雅知性女声" },
]);

export const MINIMAX_VOICES: readonly VoiceOption[] = Object.freeze([
  { id: "male-qn-qingse", label: "青涩青年 · 男声" },
  { id: "male-qn-jingying", label: "精英青年 · 男声" },
  { id: "female-shaonv", label: "少女音色 · 女声" },
  { id: "female-yujie", label: "御姐音色 · 女声" },
  { id: "Chinese (Mandarin)_Reliable_Executive", label: "沉稳高管 · 男声" },
  { id: "Chinese (Mandarin)_News_Anchor", label: "新闻主播 · 女声" },
  { id: "Chinese (Mandarin)_Mature_Woman", label: "成熟御姐 · 女声" },
  { id: "junlang_nanyou", label: "俊朗男友" },
  { id: "chunzhen_xuedi", label: "纯真学弟" },
  { id: "female-chengshu-jingpin", label: "成熟女性" },
  { id: "female-tianmei-jingpin", label: "甜美女性" },
  { id: "danya_xuejie", label: "淡雅学姐" },
]);

/** The provider's built-in voices: CosyVoice's for "aliyun-cosyvoice", else MiniMax's. */
export function ttsVoiceList(provider: string): readonly VoiceOption[] {
  return provider === "aliyun-cosyvoice" ? COSYVOICE_VOICES : MINIMAX_VOICES;
}

/** Pitch multipliers with their text keys, from low to bright. */
export const ttsPitchPresets: readonly { value: number; labelKey: string }[] = Object.freeze([
  { value: 0.75, labelKey: "pitchLow" },
  { value: 0.9, labelKey: "pitchSlightlyLow" },
  { value: 1, labelKey: "pitchNatural" },
  { value: 1.1, labelKey: "pitchSlightlyHigh" },
  { value: 1.25, labelKey: "pitchBright" },
]);
