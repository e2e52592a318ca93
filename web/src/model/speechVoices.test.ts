import { describe, expect, it } from "vitest";
import { en } from "../i18n/en";
import { ttsPitchPresets, ttsVoiceList } from "./speechVoices";

describe("speech voices", () => {
  it.each([
    ["aliyun-cosyvoice", 8, "longanyang"],
    ["minimax-speech", 12, "male-qn-qingse"],
    ["anything-else", 12, "male-qn-qingse"],
  ])("lists the built-in voices of %s", (provider, count, first) => {
    const voices = ttsVoiceList(provider);
    expect(voices).toHaveLength(count);
    expect(voices[0].id).toBe(first);
    expect(new Set(voices.map((voice) => voice.id)).size).toBe(count);
  });

  it("offers the pitch presets in order, each with a text", () => {
    expect(ttsPitchPresets.map((preset) => preset.value)).toEqual([0.75, 0.9, 1, 1.1, 1.25]);
    for (const preset of ttsPitchPresets) expect(en[preset.labelKey as keyof typeof en]).toBeTruthy();
  });
});
