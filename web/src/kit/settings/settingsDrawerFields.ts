// The settings drawer's form rules: which provider fields show, with which labels,
// how the voice select and the number fields read, and which credential note applies.

export const TERRAIN_SOURCE_OPTIONS = [
  { id: "arcgis-world-elevation", labelKey: "terrainSourceArcgis" },
  { id: "geovisearth-terrain", labelKey: "terrainSourceGeovisEarth" },
  { id: "cesium-world-terrain", labelKey: "terrainSourceCesium" },
  { id: "maptiler-terrain", labelKey: "terrainSourceMaptiler" },
  { id: "custom-quantized-mesh", labelKey: "terrainSourceCustom" },
] as const;

export const IMAGERY_SOURCE_OPTIONS = [
  { id: "arcgis-world-imagery", labelKey: "arcgisWorldImagery" },
  { id: "cesium-ion-imagery", labelKey: "ionAerial" },
  { id: "geovisearth-imagery", labelKey: "geovisEarthImagery" },
  { id: "gaode-satellite", labelKey: "gaodeSatellite" },
  { id: "osm", labelKey: "openStreetMap" },
] as const;

export const PLACE_LABEL_SOURCE_OPTIONS = [
  { id: "arcgis-boundaries-places", labelKey: "arcgisPlaceLabels" },
  { id: "geovisearth-imagery-labels", labelKey: "geovisEarthImageryLabels" },
] as const;

export const MAP_STYLE_OPTIONS = [
  { id: "default", labelKey: "mapStyleDefault" },
  { id: "antique", labelKey: "mapStyleAntique" },
] as const;

export const CUSTOM_VOICE = "__custom__";

export interface TerrainProviderFields {
  hintKey: string;
  showAddress: boolean;
  /** Absent for the source that needs no token. */
  token?: { labelKey: string; placeholderKey: string };
}

export function terrainProviderFields(source: string): TerrainProviderFields {
  const custom = source === "custom-quantized-mesh";
  return {
    hintKey: `terrainHint_${source}`,
    showAddress: custom,
    ...(source === "arcgis-world-elevation"
      ? {}
      : {
          token: {
            labelKey: source === "maptiler-terrain" ? "terrainApiKey" : "terrainAccessToken",
            placeholderKey: custom ? "terrainTokenOptional" : "terrainTokenRequired",
          },
        }),
  };
}

/** The GEOVIS Earth token block: shown for its imagery or its labels; the hint follows the imagery. */
export function geovisEarthBlock(imagerySource: string, placeLabelsSource: string): { shown: boolean; hintKey: string } {
  const imagery = imagerySource === "geovisearth-imagery";
  return {
    shown: imagery || placeLabelsSource === "geovisearth-imagery-labels",
    hintKey: imagery ? "geovisEarthImageryHint" : "geovisEarthImageryLabelsHint",
  };
}

export const ionImageryBlockShown = (imagerySource: string) => imagerySource === "cesium-ion-imagery";

/** The saturation slider's position: the factor in whole percent. */
export const saturationPercent = (factor: number) => Math.round(factor * 100);

/** A number field passes on what is typed; an emptied field reads 0. */
export const numberFieldValue = (text: string) => Number(text);

export interface VoiceChoice {
  selectValue: string;
  showCustomInput: boolean;
}

/** A stored voice outside the provider's list (an empty one included) shows as the custom entry. */
export function voiceChoice(voiceIds: readonly string[], voice: string): VoiceChoice {
  const builtIn = voice !== "" && voiceIds.includes(voice);
  return { selectValue: builtIn ? voice : CUSTOM_VOICE, showCustomInput: !builtIn };
}

/** Picking the custom entry clears the voice; any other entry is the voice. */
export const voiceFromSelect = (value: string) => (value === CUSTOM_VOICE ? "" : value);

/**
 * Said under credential fields when no system keyring answers and secrets are
 * kept in memory only. The keyring is this desktop's own facility, so its note
 * stands beside the text table rather than in it.
 */
export const SESSION_ONLY_NOTES: Readonly<Record<string, string>> = {
  "zh-CN": "系统密钥环不可用：这些凭据只保留到应用关闭，不会被记住。",
  "zh-TW": "系統金鑰圈無法使用：這些憑證只保留到應用程式關閉，不會被記住。",
  en: "No system keyring is available: these credentials are kept only until the application closes and will not be remembered.",
};

/**
 * The note under a credential field: its own text when secrets are kept in the
 * keyring, else the text saying they last for this session only.
 */
export function credentialNote(t: (key: string) => string, language: string, persistent: boolean, keptKey: string): string {
  return persistent ? t(keptKey) : (SESSION_ONLY_NOTES[language] ?? SESSION_ONLY_NOTES.en);
}
