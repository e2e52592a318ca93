import { describe, expect, it, vi } from "vitest";
import { projectSettingsController } from "./projectSettingsController";
import { normalizeImagerySaturation } from "../../model/project/projectSettingsValues";

function setup(options: { playhead?: number; contentEnd?: number } = {}) {
  const state = { base: 10, playhead: options.playhead ?? 0, theme: "carbon", language: "en" };
  const marks: string[] = [];
  const status: string[] = [];
  const deps = {
    getTimelineDuration: () => Math.max(state.base, options.contentEnd ?? 0),
    getCurrentTimelineTime: () => state.playhead,
    labelPackSyncManager: vi.fn(),
    markProjectChanged: (label: string) => void marks.push(label),
    renderTimeline: vi.fn(),
    refreshExportSummary: vi.fn(),
    setStatus: (text: string) => void status.push(text),
    setBaseProjectDuration: (seconds: number) => void (state.base = seconds),
    setCurrentTimelineTime: (seconds: number) => void (state.playhead = seconds),
    setActiveTheme: (theme: string) => void (state.theme = theme),
    setActiveLanguage: (language: string) => void (state.language = language),
    setBaseImagerySource: vi.fn(async () => undefined),
    setImagerySaturation: vi.fn(),
    setMapStyle: vi.fn(),
    setTerrainExaggeration: vi.fn(),
    setVectorPlaceLabelSize: vi.fn(),
    syncTheme: vi.fn(),
    syncLanguage: vi.fn(),
  };
  return { controller: projectSettingsController(deps), deps, state, marks, status };
}

describe("project duration", () => {
  it.each([
    [0, 1],
    [5000, 3600],
    ["many", 1],
    [12.5, 12.5],
  ])("clamps %j seconds to %j", (input, expected) => {
    const { controller, state, marks } = setup();
    expect(controller.applyProjectDurationSeconds(input)).toBe(expected);
    expect(state.base).toBe(expected);
    expect(marks).toEqual(["Project duration changed"]);
  });

  it.each([
    [8, 0, 5],
    [3, 0, 3],
    [8, 7, 7],
  ])("moves a playhead at %i s to within the timeline (content to %i s, new duration 5 s)", (playhead, contentEnd, expected) => {
    const { controller, state, status } = setup({ playhead, contentEnd });
    controller.applyProjectDurationSeconds(5);
    expect(state.playhead).toBe(expected);
    expect(status.at(-1)).toBe(`Project duration: ${Math.max(5, contentEnd)}s`);
  });

  it("writes the clamped duration back into its input", () => {
    const { controller } = setup();
    const input = { value: "9000" };
    controller.updateProjectDuration({ target: input });
    expect(input.value).toBe("3600");
  });
});

describe("scene and appearance settings", () => {
  it.each([
    ["saturation 80%", (c: C) => c.applyImagerySaturationPercent(80), 0.8, "Imagery saturation: 80%"],
    ["saturation 300%", (c: C) => c.applyImagerySaturationPercent(300), 1.5, "Imagery saturation: 150%"],
    ["saturation 20%", (c: C) => c.applyImagerySaturationPercent(20), 0.5, "Imagery saturation: 50%"],
    ["exaggeration 12", (c: C) => c.applyTerrainExaggerationValue(12), 10, "Terrain exaggeration: 10.0x"],
    ["exaggeration as a word", (c: C) => c.applyTerrainExaggerationValue("high"), 0.1, "Terrain exaggeration: 0.1x"],
    ["label size 2", (c: C) => c.applyVectorPlaceLabelSizeValue(2), 1.6, "Vector place label size: 1.60x"],
    ["map style sepia", (c: C) => c.applyMapStyleValue("sepia"), "default", "Map style: default"],
    ["map style antique", (c: C) => c.applyMapStyleValue("antique"), "antique", "Map style: antique"],
    ["an unknown theme", (c: C) => c.applyThemeValue("neon"), "carbon", "Theme: Carbon"],
    ["the deep-ocean theme", (c: C) => c.applyThemeValue("deep-ocean"), "deep-ocean", "Theme: Deep Ocean"],
    ["the language fr", (c: C) => c.applyLanguageValue("fr"), "zh-CN", "Language: 简体中文"],
    ["the language en", (c: C) => c.applyLanguageValue("en"), "en", "Language: English"],
  ])("applies %s", (_case, apply, value, label) => {
    const { controller, marks } = setup();
    expect(apply(controller)).toBe(value);
    expect(marks).toEqual([label]);
  });

  it("applies the theme and language to the page and keeps them", () => {
    const { controller, deps, state } = setup();
    controller.updateTheme({ target: { value: "forest" } });
    controller.updateLanguage({ target: { value: "zh-TW" } });
    expect(deps.syncTheme).toHaveBeenCalledWith("forest");
    expect(deps.syncLanguage).toHaveBeenCalled();
    expect([state.theme, state.language]).toEqual(["forest", "zh-TW"]);
  });

  it("leaves marking an imagery change to the scene once it has loaded", async () => {
    const { controller, deps, marks } = setup();
    await controller.applyImagerySource("bing");
    expect(deps.setBaseImagerySource).toHaveBeenCalledWith("arcgis-world-imagery", true);
    expect(marks).toEqual([]);
  });

  it("reads an empty saturation as 0 and an absent one as the default", () => {
    expect(normalizeImagerySaturation("")).toBe(0.5);
    expect(normalizeImagerySaturation(null)).toBe(1.15);
  });
});

type C = ReturnType<typeof projectSettingsController>;
