import { describe, expect, it } from "vitest";
import {
  credentialNote,
  SESSION_ONLY_NOTES,
  geovisEarthBlock,
  numberFieldValue,
  saturationPercent,
  terrainProviderFields,
  voiceChoice,
  voiceFromSelect,
} from "./settingsDrawerFields";

describe("terrain provider fields", () => {
  it.each([
    ["arcgis-world-elevation", false, undefined],
    ["maptiler-terrain", false, { labelKey: "terrainApiKey", placeholderKey: "terrainTokenRequired" }],
    ["cesium-world-terrain", false, { labelKey: "terrainAccessToken", placeholderKey: "terrainTokenRequired" }],
    ["custom-quantized-mesh", true, { labelKey: "terrainAccessToken", placeholderKey: "terrainTokenOptional" }],
  ])("for %s", (source, showAddress, token) => {
    expect(terrainProviderFields(source)).toEqual({
      hintKey: `terrainHint_${source}`,
      showAddress,
      ...(token ? { token } : {}),
    });
  });
});

describe("GEOVIS Earth token block", () => {
  it.each([
    ["geovisearth-imagery", "arcgis-boundaries-places", true, "geovisEarthImageryHint"],
    ["osm", "geovisearth-imagery-labels", true, "geovisEarthImageryLabelsHint"],
    ["geovisearth-imagery", "geovisearth-imagery-labels", true, "geovisEarthImageryHint"],
    ["osm", "arcgis-boundaries-places", false, "geovisEarthImageryLabelsHint"],
  ])("imagery %s with labels %s", (imagery, labels, shown, hintKey) => {
    expect(geovisEarthBlock(imagery, labels)).toEqual({ shown, hintKey });
  });
});

describe("form values", () => {
  it("shows the default saturation at 115 percent", () => {
    expect(saturationPercent(1.15)).toBe(115);
    expect(saturationPercent(0.5)).toBe(50);
  });

  it("passes an emptied number field on as 0", () => {
    expect(numberFieldValue("")).toBe(0);
    expect(numberFieldValue("2.5")).toBe(2.5);
  });

  it.each([
    ["a built-in voice", "longanyang", { selectValue: "longanyang", showCustomInput: false }],
    ["an unknown voice", "my-clone", { selectValue: "__custom__", showCustomInput: true }],
    ["no voice", "", { selectValue: "__custom__", showCustomInput: true }],
  ])("shows %s", (_case, voice, expected) => {
    expect(voiceChoice(["longanyang", "longxiaochun"], voice)).toEqual(expected);
  });

  it("clears the voice when the custom entry is picked", () => {
    expect(voiceFromSelect("__custom__")).toBe("");
    expect(voiceFromSelect("longanyang")).toBe("longanyang");
  });

  it("says secrets last for the session when no keyring keeps them, in the page's language", () => {
    const t = (key: string) => `<${key}>`;
    expect(credentialNote(t, "en", true, "ttsCredentialLocal")).toBe("<ttsCredentialLocal>");
    for (const language of ["zh-CN", "zh-TW", "en"]) {
      expect(credentialNote(t, language, false, "ttsCredentialLocal")).toBe(SESSION_ONLY_NOTES[language]);
    }
    expect(credentialNote(t, "fr", false, "ttsCredentialLocal")).toBe(SESSION_ONLY_NOTES.en);
  });
});
