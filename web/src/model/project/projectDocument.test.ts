import { describe, expect, it } from "vitest";
import {
  buildProjectDocument,
  computeIdCounters,
  createLegacyCameraShots,
  defaultProjectName,
  getNextSequence,
  readProjectDocument,
  skippedRecordsNote,
  type ProjectSnapshot,
} from "./projectDocument";
import { defaultScreenTransforms, type ScreenClip } from "../screen/screenElements";
import type { CameraKeyframe, ProjectFile, TimelineTrack } from "./projectTypes";

const file = (document: Record<string, unknown>, name = "From File"): ProjectFile => ({
  path: "/home/u/Vistaroam/projects/Alps.skyloom",
  fileName: "Alps.skyloom",
  name,
  document,
});

const keyframe = (id: string, time: number, extra: Partial<CameraKeyframe> = {}): CameraKeyframe =>
  ({ id, time, lon: 7, lat: 46, height: 3000, ...extra }) as CameraKeyframe;

const track = (id: string, clipIds: string[] = []): TimelineTrack => ({
  id,
  name: id,
  visible: true,
  locked: false,
  clips: clipIds.map((clipId) => ({ id: clipId })),
});

function snapshot(overrides: Partial<ProjectSnapshot> = {}): ProjectSnapshot {
  return {
    name: "Alps",
    baseProjectDuration: 12,
    activeCanvasAspectId: "9:16",
    activeTheme: "forest",
    activeLanguage: "en",
    placeLabelsEnabled: true,
    placeLabelsSource: "geovisearth-imagery-labels",
    vectorPlaceLabelsEnabled: true,
    atmosphereEnabled: false,
    activeImagerySource: "osm",
    imagerySaturation: 0.8,
    mapStyle: "antique",
    terrainEnabled: false,
    terrainExaggeration: 2.5,
    vectorPlaceLabelSize: 1.2,
    assets: [{ id: "asset-1", name: "route.gpx", kind: "gpx", sizeLabel: "1 KB", importedAt: "Imported" }],
    keyframes: [keyframe("k1", 0, { easing: "linear", hold: 1, transition: "cut" })],
    cameraShots: [],
    overlayTracks: [track("overlay-1", ["clip-1"])],
    screenTracks: [],
    effectTracks: [],
    audioTracks: [track("audio-1")],
    ...overrides,
  };
}

describe("building a project document", () => {
  it("writes the format, the settings under their document names and leaves undefined keys out", () => {
    const document = buildProjectDocument(snapshot(), new Date(Date.UTC(2026, 7, 9, 6, 5, 4, 3)));
    expect(Object.keys(document)).toEqual([
      "format",
      "version",
      "name",
      "savedAt",
      "settings",
      "assets",
      "keyframes",
      "cameraShots",
      "overlayTracks",
      "screenTracks",
      "effectTracks",
      "audioTracks",
    ]);
    expect(document.format).toBe("skyloom.project");
    expect(document.version).toBe(2);
    expect(document.savedAt).toBe("2026-08-09T06:05:04.003Z");
    expect(document.settings).toMatchObject({ theme: "forest", language: "en", imagerySource: "osm" });
    expect(JSON.stringify(document)).not.toContain("production");
  });

  it("carries the thumbnail and the production when there are some", () => {
    const document = buildProjectDocument(
      snapshot({ thumbnailDataUrl: "data:image/jpeg;base64,AA==", production: { stage: "review" } }),
    );
    expect(Object.keys(document).slice(3, 5)).toEqual(["savedAt", "thumbnailDataUrl"]);
    expect(document.production).toEqual({ stage: "review" });
  });

  it("copies the lists deeply, so later edits do not reach a document in flight", () => {
    const source = snapshot({ production: { steps: [1] } });
    const document = buildProjectDocument(source);
    source.keyframes[0].lon = 99;
    source.overlayTracks[0].clips.push({ id: "clip-2" });
    (source.production as { steps: number[] }).steps.push(2);
    expect(document.keyframes[0].lon).toBe(7);
    expect(document.overlayTracks[0].clips).toHaveLength(1);
    expect(document.production).toEqual({ steps: [1] });
  });

  it("reads back what it wrote", () => {
    const source = snapshot();
    const read = readProjectDocument(file(JSON.parse(JSON.stringify(buildProjectDocument(source)))));
    expect(read.settings).toEqual({
      baseProjectDuration: 12,
      activeCanvasAspectId: "9:16",
      theme: "forest",
      language: "en",
      placeLabelsEnabled: true,
      placeLabelsSource: "geovisearth-imagery-labels",
      vectorPlaceLabelsEnabled: true,
      imagerySource: "osm",
      imagerySaturation: 0.8,
      mapStyle: "antique",
      terrainEnabled: false,
      terrainExaggeration: 2.5,
      vectorPlaceLabelSize: 1.2,
      atmosphereEnabled: false,
    });
    expect(read.keyframes).toEqual(source.keyframes);
    expect(read.overlayTracks).toEqual(source.overlayTracks);
    expect(read.cameraShots).toEqual([]);
  });
});

describe("reading a stored document", () => {
  it("opens a document holding only a name with every default", () => {
    const read = readProjectDocument(file({ name: "Only a name" }));
    expect(read.name).toBe("Only a name");
    expect(read.settings).toEqual({
      baseProjectDuration: 10,
      activeCanvasAspectId: "16:9",
      theme: "carbon",
      language: "zh-CN",
      placeLabelsEnabled: false,
      placeLabelsSource: "arcgis-boundaries-places",
      vectorPlaceLabelsEnabled: false,
      imagerySource: "arcgis-world-imagery",
      imagerySaturation: 1.15,
      mapStyle: "default",
      terrainEnabled: true,
      terrainExaggeration: 1,
      vectorPlaceLabelSize: 1,
      atmosphereEnabled: true,
    });
    expect(read.overlayTracks).toEqual([{ ...track("overlay-1"), name: "Overlay 1" }]);
    expect(read.audioTracks).toEqual([{ ...track("audio-1"), name: "Audio 1" }]);
    expect(read.cameraShots).toEqual([]);
    expect(read.assets).toEqual([]);
    expect(read.production).toBeUndefined();
    expect(read.thumbnailDataUrl).toBeUndefined();
  });

  it.each([
    ["the document's name", { name: "Doc" }, "File", "Doc"],
    ["the file's name when the document has none", { name: "" }, "File", "File"],
    ["the untitled name when neither has one", {}, "", "Untitled Earth Project"],
  ])("takes %s", (_case, document, fileName, expected) => {
    expect(readProjectDocument(file(document, fileName)).name).toBe(expected);
  });

  it.each([
    ["a word", "lots", 0.5, 0.1, 0.75],
    ["too large", 99, 1.5, 10, 1.6],
    ["null", null, 1.15, 1, 1],
    ["an empty text", "", 0.5, 0.1, 0.75],
    ["a numeric text", "0.9", 0.9, 0.9, 0.9],
  ])("clamps the scene factors stored as %s", (_case, value, saturation, exaggeration, labelSize) => {
    const { settings } = readProjectDocument(
      file({ settings: { imagerySaturation: value, terrainExaggeration: value, vectorPlaceLabelSize: value } }),
    );
    expect([settings.imagerySaturation, settings.terrainExaggeration, settings.vectorPlaceLabelSize]).toEqual([
      saturation,
      exaggeration,
      labelSize,
    ]);
  });

  it("replaces unknown ids, keeps a stored long duration and reads switches by their rules", () => {
    const { settings } = readProjectDocument(
      file({
        settings: {
          baseProjectDuration: "7200",
          activeCanvasAspectId: "weird",
          theme: "neon",
          language: "fr",
          imagerySource: "bing",
          mapStyle: "sepia",
          placeLabelsSource: "other",
          placeLabelsEnabled: 1,
          terrainEnabled: 0,
          atmosphereEnabled: null,
        },
      }),
    );
    expect(settings).toMatchObject({
      baseProjectDuration: 7200,
      activeCanvasAspectId: "weird",
      theme: "carbon",
      language: "zh-CN",
      imagerySource: "arcgis-world-imagery",
      mapStyle: "default",
      placeLabelsSource: "arcgis-boundaries-places",
      placeLabelsEnabled: true,
      terrainEnabled: true,
      atmosphereEnabled: true,
    });
  });

  it("gives a duration that is no number the default instead of breaking the timeline", () => {
    expect(readProjectDocument(file({ settings: { baseProjectDuration: "soon" } })).settings.baseProjectDuration).toBe(10);
  });

  it.each([
    ["hold below zero", { hold: -5 }, { hold: 0 }],
    ["hold above an hour", { hold: 99999 }, { hold: 3600 }],
    ["hold that is no number", { hold: "x" }, { hold: 0 }],
    ["absent fields", {}, { easing: "easeInOutCubic", hold: 0, transition: "smooth" }],
    ["linear easing and a cut", { easing: "linear", transition: "cut" }, { easing: "linear", transition: "cut" }],
    ["another easing and transition", { easing: "bounce", transition: "wipe" }, { easing: "easeInOutCubic", transition: "smooth" }],
    ["a fly-to", { transition: "flyTo" }, { transition: "flyTo" }],
  ])("normalises a stored keyframe with %s and keeps its other fields", (_case, stored, expected) => {
    const [normalised] = readProjectDocument(file({ keyframes: [{ ...keyframe("k", 1), custom: "kept", ...stored }] })).keyframes;
    expect(normalised).toMatchObject({ ...expected, custom: "kept", lon: 7 });
  });

  it.each([
    ["keyframes at 8 s and 2 s", [keyframe("b", 8), keyframe("a", 2)], { start: 2, duration: 6, keyframeIds: ["b", "a"] }],
    ["a single keyframe", [keyframe("a", 4)], { start: 4, duration: 0.1, keyframeIds: ["a"] }],
  ])("makes the legacy shot for %s", (_case, keyframes, expected) => {
    const [shot, ...rest] = readProjectDocument(file({ keyframes })).cameraShots;
    expect(rest).toEqual([]);
    expect(shot).toEqual({
      id: "camera-shot-legacy",
      name: "Manual camera path",
      targetAssetIds: [],
      intent: { type: "drift", framing: "context", safeArea: "none", transition: "smooth" },
      ...expected,
    });
  });

  it("keeps stored camera shots, an empty list included, and makes no shot without keyframes", () => {
    expect(readProjectDocument(file({ keyframes: [keyframe("a", 1)], cameraShots: [] })).cameraShots).toEqual([]);
    expect(createLegacyCameraShots([])).toEqual([]);
  });

  it("gives empty overlay and audio lists their default track but keeps other empty lists", () => {
    const read = readProjectDocument(file({ overlayTracks: [], audioTracks: [], screenTracks: [], effectTracks: [] }));
    expect(read.overlayTracks.map((t) => t.id)).toEqual(["overlay-1"]);
    expect(read.audioTracks.map((t) => t.id)).toEqual(["audio-1"]);
    expect(read.screenTracks).toEqual([]);
    expect(read.effectTracks).toEqual([]);
  });

  it("takes the production only when it holds something", () => {
    for (const none of [null, false, 0, ""]) {
      expect(readProjectDocument(file({ production: none })).production).toBeUndefined();
    }
    expect(readProjectDocument(file({ production: { stage: "brief" } })).production).toEqual({ stage: "brief" });
  });

  it("refuses a list key that holds no list and drops entries that are no records", () => {
    expect(() => readProjectDocument(file({ keyframes: { a: 1 } }))).toThrow('"keyframes" is not a list');
    const read = readProjectDocument(
      file({ assets: [null, 3, { id: "asset-2", name: "a.gpx", kind: "gpx" }], screenTracks: [{ id: "screen-1", clips: "none" }] }),
    );
    expect(read.assets).toEqual([{ id: "asset-2", name: "a.gpx", kind: "gpx", sizeLabel: "", importedAt: "" }]);
    expect(read.screenTracks[0].clips).toEqual([]);
  });

  it("skips asset records it cannot use, keeps the rest readable and counts what it left out", () => {
    const good = { id: "asset-1", name: "river.geojson", kind: "geojson", sizeLabel: "2 KB", importedAt: "x", sourceText: "{}", custom: 7 };
    const read = readProjectDocument(
      file({
        assets: [
          good,
          { id: "asset-2", kind: "geojson" },
          { id: "asset-3", name: 12, kind: "image" },
          { id: "asset-4", name: "a.png" },
          { id: "asset-5", name: "a.mov", kind: "video" },
          { name: "no id", kind: "gpx" },
          { id: "asset-6", name: "b.mp3", kind: "audio", duration: "long", sourceText: 5, fields: ["a", 3], onlineSource: "x" },
          null,
        ],
      }),
    );
    expect(read.assets).toEqual([good, { id: "asset-6", name: "b.mp3", kind: "audio", sizeLabel: "", importedAt: "", fields: ["a"] }]);
    expect(read.skipped).toEqual({ assets: 6, screenClips: 0, outsideAddresses: 0 });
    expect(skippedRecordsNote(read.skipped)).toBe(" (skipped 6 assets that could not be used)");
    expect(skippedRecordsNote({ assets: 1, screenClips: 2, outsideAddresses: 0 })).toBe(" (skipped 1 asset and 2 screen elements that could not be used)");
    expect(skippedRecordsNote({ assets: 2, screenClips: 1, outsideAddresses: 1 })).toBe(
      " (skipped 2 assets, 1 screen element and 1 outside file address that could not be used)",
    );
    expect(skippedRecordsNote({ assets: 0, screenClips: 0, outsideAddresses: 0 })).toBe("");
  });

  it("reads an asset's online origin with every text a text, keeping its other members", () => {
    const deep: unknown = JSON.parse(`${"[".repeat(200_000)}${"]".repeat(200_000)}`);
    const onlineSource = { provider: "openverse", providerId: 42, license: deep, creator: { name: "x" }, extra: true };
    const [asset] = readProjectDocument(file({ assets: [{ id: "asset-1", name: "a.mp3", kind: "audio", onlineSource }] })).assets;
    expect(asset.onlineSource).toEqual({
      provider: "openverse",
      providerId: "42",
      category: "",
      creator: "",
      landingUrl: "",
      license: "",
      licenseUrl: "",
      attribution: "",
      retrievedAt: "",
      extra: true,
    });
  });

  it("keeps an asset whose embedded address points outside the program, without that address", () => {
    const image = (sourceDataUrl: string) => ({ id: "asset-1", name: "pin.png", kind: "image", sourcePath: "/p/pin.png", sourceDataUrl });
    const read = readProjectDocument(file({ assets: [image("https://example.com/pin.png"), { ...image("data:image/png;base64,AA"), id: "asset-2" }] }));
    expect(read.assets.map((asset) => asset.sourceDataUrl)).toEqual([undefined, "data:image/png;base64,AA"]);
    expect(read.assets[0].sourcePath).toBe("/p/pin.png");
    expect(read.skipped).toEqual({ assets: 0, screenClips: 0, outsideAddresses: 1 });
  });

  it("reads screen clips safe to draw: damaged table or chart data counts as absent, clips without id or type are skipped", () => {
    const clip = (fields: Record<string, unknown>) => ({ id: "screen-clip-1", trackId: "screen-1", name: "T", start: 0, duration: 4, visible: true, transform: { x: 0.5, y: 0.5, width: 0.4, height: 0.2, rotation: 0, opacity: 1 }, ...fields });
    const read = readProjectDocument(
      file({
        screenTracks: [
          {
            id: "screen-1",
            clips: [
              clip({ type: "table", tableData: {} }),
              clip({ type: "table", tableData: [null] }),
              clip({ type: "chart", chartData: {} }),
              clip({ type: "chart", chartData: [{ label: "A", value: "3" }, { label: 4, value: 5 }] }),
              clip({ type: "text", transform: "big", textStyle: { text: { nested: true }, fontSize: "huge", color: "#fff" } }),
              clip({ type: "movie" }),
              { type: "text", transform: {} },
            ],
          },
        ],
      }),
    );
    const [tableA, tableB, chartA, chartB, text] = read.screenTracks[0].clips as ScreenClip[];
    expect(read.screenTracks[0].clips).toHaveLength(5);
    expect(read.skipped.screenClips).toBe(2);
    expect(tableA.tableData).toBeUndefined();
    expect(tableB.tableData).toBeUndefined();
    expect(chartA.chartData).toBeUndefined();
    expect(chartB.chartData).toEqual([{ label: "A", value: 3 }, { label: "4", value: 5 }]);
    expect(text.transform).toEqual(defaultScreenTransforms.text());
    expect(text.textStyle).toMatchObject({ text: "Text", fontSize: 42, color: "#fff" });
    // An older style without its opacity keeps none: its colour carries it.
    expect(text.textStyle).not.toHaveProperty("backgroundOpacity");
  });

  it("drops clips that are no records, so the counters can be rebuilt from what was read", () => {
    const read = readProjectDocument(
      file({ overlayTracks: [{ id: "overlay-2", clips: [null, { id: "clip-4" }, "clip-9"] }] }),
    );
    expect(read.overlayTracks[0].clips).toEqual([{ id: "clip-4" }]);
    expect(computeIdCounters(read)).toMatchObject({ overlayTrackSequence: 3, overlayClipSequence: 5 });
  });

  it("ignores the back end's thumbnail path and takes the data URL", () => {
    const read = readProjectDocument(file({ thumbnailPath: "assets/thumb.jpg", thumbnailDataUrl: "data:image/jpeg;base64,AA==" }));
    expect(read.thumbnailDataUrl).toBe("data:image/jpeg;base64,AA==");
  });

  it.each([
    ["a web address", "https://images.example.com/thumb.jpg", 1],
    ["a local page address", "/local/%2Fhome%2Fthumb.jpg", 1],
    ["an empty text", "", 0],
    ["no text", 42, 0],
  ])("leaves out a thumbnail that is %s (counted when it is an address)", (_case, thumbnailDataUrl, counted) => {
    const read = readProjectDocument(file({ thumbnailDataUrl }));
    expect(read.thumbnailDataUrl).toBeUndefined();
    expect(read.skipped.outsideAddresses).toBe(counted);
  });
});

describe("id counters", () => {
  it.each([
    [["asset-3", "asset-9", "asset-x"], 10],
    [[], 1],
    [["asset-0"], 1],
    [["asset-2a", "xasset-5", "asset-", "asset-12"], 13],
    [[7, null, "asset-4"], 5],
  ])("counts %j to %i", (ids, next) => {
    expect(getNextSequence(ids, "asset")).toBe(next);
  });

  it("keeps look-alike prefixes apart", () => {
    const counters = computeIdCounters({
      assets: [{ id: "asset-4", name: "a.gpx", kind: "gpx", sizeLabel: "1 KB", importedAt: "Imported" }],
      keyframes: [],
      cameraShots: [],
      overlayTracks: [track("overlay-3", ["clip-7"])],
      screenTracks: [track("screen-2", ["screen-clip-5"]), track("screen-clip-9")],
      effectTracks: [track("effect-1", ["effect-clip-2"])],
      audioTracks: [track("audio-1", ["audio-clip-11"])],
    });
    expect(counters).toEqual({
      assetSequence: 5,
      overlayTrackSequence: 4,
      overlayClipSequence: 8,
      screenTrackSequence: 3,
      screenClipSequence: 6,
      effectTrackSequence: 2,
      effectClipSequence: 3,
      audioTrackSequence: 2,
      audioClipSequence: 12,
    });
  });
});

describe("default project name", () => {
  it("turns the first slash of the locale's month and day into a hyphen", () => {
    const name = defaultProjectName(new Date(2026, 7, 9));
    expect(name.startsWith("Earth Project ")).toBe(true);
    expect(name).toMatch(/08/);
    expect(name).not.toMatch(/\//);
  });
});
