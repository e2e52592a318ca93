import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createProjectCommands, type ProjectCommands } from "../../model/project/projectCommands";
import { LAST_PROJECT_PATH_KEY, projectController } from "./projectController";
import { NEW_PROJECT_COUNTERS } from "../../model/project/projectDocument";
import type { ProjectHeaderState } from "./projectHeader";
import type { CameraKeyframe, ProjectDocument, ProjectFile } from "../../model/project/projectTypes";
import { loadRecentProjects } from "./recentProjects";
import { emptyEditingLists, initialProjectState } from "./projectTestState";
import { memoryStorage } from "../../model/project/testStorage";

const keyframe = (id: string, time: number) => ({ id, time }) as CameraKeyframe;
const fileName = (path: string) => path.slice(path.lastIndexOf("/") + 1);
const nameOf = (path: string) => fileName(path).replace(/\.skyloom$/, "");

/** A promise whose settling the test decides. */
function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

/** Project files on a fake disk, with the answers the back end gives. */
function fakeDisk() {
  const files = new Map<string, Record<string, unknown>>();
  const saves: { path: string; name: string; document: ProjectDocument }[] = [];
  const answer = (path: string, document: Record<string, unknown>): ProjectFile => ({
    path,
    fileName: fileName(path),
    name: nameOf(path),
    document: structuredClone(document),
  });
  const commands = {
    saveProjectFile: vi.fn(async (request: { path: string; name: string; document: ProjectDocument }) => {
      saves.push(request);
      const stored = JSON.parse(JSON.stringify(request.document));
      // The back end moves embedded assets into files and answers with absolute paths.
      stored.assets = stored.assets.map((asset: Record<string, unknown>) => ({
        ...asset,
        sourcePath: `/projects/assets/${asset.id}`,
      }));
      files.set(request.path, stored);
      return answer(request.path, stored);
    }),
    saveProjectFileAs: vi.fn(async (_request: { name: string; document: ProjectDocument }): Promise<ProjectFile | null> => null),
    openProjectFile: vi.fn(async (path: string) => {
      const stored = files.get(path);
      if (!stored) throw new Error(`Project file not found: ${path}`);
      return answer(path, stored);
    }),
    pickProjectFile: vi.fn(async (): Promise<ProjectFile | null> => null),
    pickProjectSavePath: vi.fn(async () => null),
    defaultProjectSavePath: vi.fn(async (name: string) => `/projects/${name}.skyloom`),
    listProjectFiles: vi.fn(async () => []),
  } satisfies ProjectCommands;
  return { files, saves, commands, answer };
}

function setup() {
  const disk = fakeDisk();
  const storage = memoryStorage();
  const state = initialProjectState();
  const lists = emptyEditingLists();
  const headers: ProjectHeaderState[] = [];
  const status: string[] = [];
  const errors: string[] = [];
  // The notice the window shows, as the notice dialog would hold it.
  let notice: string | null = null;
  const noop = () => vi.fn();
  const deps = {
    state,
    ...lists,
    labelPackController: { resetSequence: noop(), refreshSequence: noop(), migrateProjectPacksToGlobal: noop() },
    commands: disk.commands,
    storage,
    stopPreview: noop(),
    stopAiRun: noop(),
    clearAiAgentSession: noop(),
    clearPreviewAudioElements: noop(),
    clearAllOverlayEntities: noop(),
    invalidateProjectVectorPlaceLabelCache: noop(),
    syncProjectControls: noop(),
    applyTheme: vi.fn((_theme: string) => undefined),
    applyLanguage: noop(),
    applyAtmosphere: noop(),
    applyImagerySaturation: noop(),
    setTerrainEnabled: vi.fn(async (_on: boolean): Promise<unknown> => undefined),
    setTerrainExaggeration: noop(),
    setBaseImagerySource: vi.fn(async () => undefined),
    enablePlaceLabels: vi.fn(async () => undefined),
    enableVectorPlaceLabels: noop(),
    renderAssetLibrary: noop(),
    renderAspectMenu: noop(),
    resizeSceneCanvas: noop(),
    renderTimeline: noop(),
    renderInspector: noop(),
    refreshDurationReadouts: noop(),
    syncSceneToProjectStartFrame: noop(),
    seedScienceAnnotations: vi.fn(async () => undefined),
    warmAudioWaveforms: noop(),
    refreshAssetSourceStatus: noop(),
    reloadVectorPlaceLabelPacks: vi.fn(async () => undefined),
    resetTimelineHistory: noop(),
    captureProjectThumbnail: vi.fn(async (): Promise<string | undefined> => "data:image/jpeg;base64,TH=="),
    updateProjectHeader: vi.fn((next: ProjectHeaderState) => void headers.push(next)),
    setStatus: vi.fn((text: string) => void status.push(text)),
    setProjectNotice: vi.fn((next: string | null) => void (notice = next)),
    setProjectOpening: vi.fn((_opening: boolean) => undefined),
    now: () => new Date(Date.UTC(2026, 7, 9, 12, 0, 0)),
    logError: vi.fn((context: string) => void errors.push(context)),
  };
  const controller = projectController(deps);
  const last = <T>(items: T[]) => items[items.length - 1];
  return {
    controller,
    deps,
    disk,
    storage,
    state,
    lists,
    headers,
    status,
    errors,
    header: () => last(headers),
    lastStatus: () => last(status),
    notice: () => notice,
  };
}

type Harness = ReturnType<typeof setup>;

/** A project with a path, freshly created through the new-project request. */
async function createdProject(path = "/projects/Alps.skyloom"): Promise<Harness> {
  const harness = setup();
  await harness.controller.createNewProject({ name: nameOf(path), path, baseDuration: 20 });
  harness.disk.commands.saveProjectFile.mockClear();
  harness.disk.saves.length = 0;
  return harness;
}

function storedDocument(name: string, extra: Record<string, unknown> = {}): Record<string, unknown> {
  return {
    format: "skyloom.project",
    version: 2,
    name,
    settings: { theme: "forest", language: "zh-TW", baseProjectDuration: 30 },
    assets: [{ id: "asset-7", name: "a.gpx", kind: "gpx" }],
    keyframes: [{ id: "k1", time: 3, hold: -1 }],
    overlayTracks: [{ id: "overlay-4", name: "Overlay 4", visible: true, locked: false, clips: [{ id: "clip-9" }] }],
    ...extra,
  };
}

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe("change marks and autosave", () => {
  it("coalesces a burst of edits into one autosave 650 ms after the last", async () => {
    const h = await createdProject();
    h.controller.markProjectChanged("Move keyframe");
    await vi.advanceTimersByTimeAsync(400);
    h.controller.markProjectChanged();
    expect([h.header(), h.lastStatus()]).toEqual(["dirty", "Editing"]);
    await vi.advanceTimersByTimeAsync(649);
    expect(h.disk.commands.saveProjectFile).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(h.disk.commands.saveProjectFile).toHaveBeenCalledTimes(1);
    expect(h.disk.saves[0].path).toBe("/projects/Alps.skyloom");
    expect([h.header(), h.lastStatus()]).toEqual(["saved", "Auto saved"]);
    // An autosave never captures a thumbnail, so it neither moves the scene nor waits for tiles.
    expect(h.deps.captureProjectThumbnail).toHaveBeenCalledTimes(1);
  });

  it("never autosaves a project without a path", async () => {
    const h = setup();
    h.controller.markProjectChanged("Add clip");
    await vi.advanceTimersByTimeAsync(5000);
    expect([h.header(), h.lastStatus()]).toEqual(["dirty", "Add clip"]);
    expect(h.disk.commands.saveProjectFile).not.toHaveBeenCalled();
  });

  it("takes the back end's assets after a save and keeps a failed one editable", async () => {
    const h = await createdProject();
    h.lists.assets.push({ id: "asset-1", name: "a.gpx", kind: "gpx", sizeLabel: "1 KB", importedAt: "Imported", sourceDataUrl: "data:x" });
    const assets = h.lists.assets;
    h.controller.markProjectChanged();
    await vi.advanceTimersByTimeAsync(650);
    expect(h.lists.assets).toBe(assets);
    expect(h.lists.assets[0]).toMatchObject({ sourcePath: "/projects/assets/asset-1" });

    h.disk.commands.saveProjectFile.mockRejectedValueOnce(new Error("x".repeat(200)));
    h.controller.markProjectChanged();
    await vi.advanceTimersByTimeAsync(650);
    expect([h.header(), h.lastStatus()]).toEqual(["error", `Save failed: ${"x".repeat(90)}`]);
    h.controller.markProjectChanged();
    await vi.advanceTimersByTimeAsync(650);
    expect(h.header()).toBe("saved");
  });

  it("keeps assets added or changed while an autosave was in flight", async () => {
    const h = await createdProject();
    h.lists.assets.push({ id: "asset-1", name: "a.gpx", kind: "gpx", sizeLabel: "1 KB", importedAt: "Imported", sourceDataUrl: "data:a" }, { id: "asset-2", name: "b.gpx", kind: "gpx", sizeLabel: "1 KB", importedAt: "Imported" });
    const slowSave = deferred<ProjectFile>();
    h.disk.commands.saveProjectFile.mockImplementationOnce(async (request) => {
      h.disk.saves.push(request);
      return slowSave.promise;
    });
    h.controller.markProjectChanged();
    await vi.advanceTimersByTimeAsync(650);
    h.lists.assets[1].name = "renamed.gpx";
    h.lists.assets.push({ id: "asset-3", name: "imported meanwhile", kind: "gpx", sizeLabel: "1 KB", importedAt: "Imported" });
    slowSave.resolve(
      h.disk.answer("/projects/Alps.skyloom", {
        assets: [
          { id: "asset-1", name: "a.gpx", sourcePath: "/projects/assets/a.gpx" },
          { id: "asset-2", name: "b.gpx", sourcePath: "/projects/assets/b.gpx" },
        ],
      }),
    );
    await vi.advanceTimersByTimeAsync(0);
    expect(h.lists.assets).toEqual([
      { id: "asset-1", name: "a.gpx", sourcePath: "/projects/assets/a.gpx" },
      { id: "asset-2", name: "renamed.gpx", kind: "gpx", sizeLabel: "1 KB", importedAt: "Imported" },
      { id: "asset-3", name: "imported meanwhile", kind: "gpx", sizeLabel: "1 KB", importedAt: "Imported" },
    ]);
  });

  it("runs Save As for a manual save without a path and only marks an autosave without one dirty", async () => {
    const h = setup();
    await h.controller.saveProjectNow("auto");
    expect(h.header()).toBe("dirty");
    expect(h.disk.commands.saveProjectFileAs).not.toHaveBeenCalled();
    await h.controller.saveProjectNow();
    expect(h.disk.commands.saveProjectFileAs).toHaveBeenCalledTimes(1);
  });
});

describe("Save As", () => {
  it.each([
    ["an edited unsaved project", false, "edit", "dirty", "Save As canceled"],
    ["an untouched unsaved project", false, "none", "dirty", "Save As canceled"],
    ["an unsaved project whose last Save As failed", false, "failed Save As", "dirty", "Save As canceled"],
    ["a saved project", true, "none", "saved", "Project saved"],
    ["a project whose last save failed", true, "failed autosave", "error", "Save As canceled"],
  ])("cancelled on %s: a file never saved stays unsaved and no failure shows as saved", async (_case, withPath, before, header, status) => {
    const h = withPath ? await createdProject() : setup();
    if (before === "edit") h.controller.markProjectChanged();
    if (before === "failed Save As") {
      h.disk.commands.saveProjectFileAs.mockRejectedValueOnce("dialog crashed");
      await h.controller.saveProjectAs();
    }
    if (before === "failed autosave") {
      h.disk.commands.saveProjectFile.mockRejectedValueOnce("disk full");
      h.controller.markProjectChanged();
      await vi.advanceTimersByTimeAsync(650);
    }
    if (before !== "none" && before !== "edit") expect(h.header()).toBe("error");
    await h.controller.saveProjectAs();
    expect([h.header(), h.lastStatus()]).toEqual([header, status]);
  });

  it("saves under the chosen file and remembers it", async () => {
    const h = setup();
    h.disk.commands.saveProjectFileAs.mockImplementationOnce(async ({ document }) =>
      h.disk.answer("/elsewhere/Coast.skyloom", document as unknown as Record<string, unknown>),
    );
    await h.controller.saveProjectAs();
    expect([h.header(), h.lastStatus()]).toEqual(["saved", "Project saved as"]);
    expect(h.state.currentProjectPath).toBe("/elsewhere/Coast.skyloom");
    expect(h.state.currentProjectName).toBe("Coast");
    expect(h.storage.getItem(LAST_PROJECT_PATH_KEY)).toBe("/elsewhere/Coast.skyloom");
    expect(loadRecentProjects(h.storage)[0]).toMatchObject({
      path: "/elsewhere/Coast.skyloom",
      fileName: "Coast.skyloom",
      modified: Date.UTC(2026, 7, 9, 12) / 1000,
      thumbnailDataUrl: "data:image/jpeg;base64,TH==",
    });
  });

  it("reports a failure with its cut text", async () => {
    const h = setup();
    h.disk.commands.saveProjectFileAs.mockRejectedValueOnce("permission denied");
    await h.controller.saveProjectAs();
    expect([h.header(), h.lastStatus()]).toEqual(["error", "Save As failed: permission denied"]);
    expect(h.errors).toContain("Project save as failed");
  });
});

describe("creating a project", () => {
  it("saves the open project first, resets the editing state and saves the new file", async () => {
    const h = await createdProject("/projects/Old.skyloom");
    h.lists.keyframes.push(keyframe("k", 1));
    h.state.activeTheme = "volcanic";
    h.state.activeLanguage = "zh-TW";
    h.state.assetSequence = 9;
    const keyframes = h.lists.keyframes;
    await h.controller.createNewProject({
      name: "  New  ",
      path: "/projects/New.skyloom",
      terrainEnabled: false,
      terrainExaggeration: 40,
      baseDuration: 0,
    });
    expect(h.disk.saves.map((save) => save.path)).toEqual(["/projects/Old.skyloom", "/projects/New.skyloom"]);
    expect(h.disk.files.get("/projects/Old.skyloom")?.keyframes).toHaveLength(1);
    expect(h.lists.keyframes).toBe(keyframes);
    expect(h.lists.keyframes).toEqual([]);
    expect(h.lists.overlayTracks.map((t) => t.id)).toEqual(["overlay-1"]);
    expect(h.lists.audioTracks.map((t) => t.id)).toEqual(["audio-1"]);
    expect(h.state).toMatchObject({
      ...NEW_PROJECT_COUNTERS,
      currentProjectName: "New",
      currentProjectPath: "/projects/New.skyloom",
      activeTheme: "carbon",
      activeLanguage: "zh-TW",
      terrainEnabled: false,
      terrainExaggeration: 10,
      baseProjectDuration: 1,
    });
    expect(h.deps.setTerrainEnabled).toHaveBeenLastCalledWith(false);
    expect(h.deps.applyTheme).toHaveBeenLastCalledWith("carbon");
    expect(h.headers.slice(-2)).toEqual(["saving", "saved"]);
    expect(h.lastStatus()).toBe("Project created");
    expect(h.storage.getItem(LAST_PROJECT_PATH_KEY)).toBe("/projects/New.skyloom");
  });

  it("carries pending edits into the old project's file and never autosaves the new project's state over it", async () => {
    const h = await createdProject("/projects/Old.skyloom");
    h.lists.keyframes.push(keyframe("pending", 1));
    h.controller.markProjectChanged();
    await h.controller.createNewProject({ name: "New", path: "/projects/New.skyloom" });
    await vi.advanceTimersByTimeAsync(5000);
    expect(h.disk.saves.map((save) => save.path)).toEqual(["/projects/Old.skyloom", "/projects/New.skyloom"]);
    expect(h.disk.files.get("/projects/Old.skyloom")?.keyframes).toMatchObject([{ id: "pending" }]);
    expect(h.disk.files.get("/projects/New.skyloom")?.keyframes).toEqual([]);
  });

  it.each([
    [5000, 5000],
    [undefined, 10],
    ["12", 12],
  ])("takes the requested duration %j as %i seconds", async (baseDuration, expected) => {
    const h = setup();
    await h.controller.createNewProject({ name: "D", path: "/projects/D.skyloom", baseDuration: baseDuration as number });
    expect(h.state.baseProjectDuration).toBe(expected);
  });

  it("keeps the new project open with its path when the creation save fails", async () => {
    const h = setup();
    h.disk.commands.saveProjectFile.mockRejectedValueOnce(new Error("read-only folder"));
    await h.controller.createNewProject({ name: "N", path: "/ro/N.skyloom" });
    expect([h.header(), h.lastStatus()]).toEqual(["error", "Create failed: read-only folder"]);
    expect(h.state.currentProjectPath).toBe("/ro/N.skyloom");
    h.controller.markProjectChanged();
    await vi.advanceTimersByTimeAsync(650);
    expect(h.disk.saves.at(-1)?.path).toBe("/ro/N.skyloom");
  });

  it("recovers when a scene step fails part-way: edits and saves work again, no file is overwritten", async () => {
    const h = await createdProject("/projects/Old.skyloom");
    h.deps.setTerrainEnabled.mockRejectedValueOnce(new Error("terrain server unreachable"));
    await h.controller.createNewProject({ name: "N", path: "/projects/N.skyloom" });
    expect([h.header(), h.lastStatus()]).toEqual(["error", "Create failed: terrain server unreachable"]);
    expect(h.state.isApplyingProject).toBe(false);
    // The half-reset state belongs to no file, so no autosave can empty the old project.
    expect(h.state.currentProjectPath).toBeNull();
    h.disk.commands.saveProjectFile.mockClear();
    h.controller.markProjectChanged("Edit after failure");
    await vi.advanceTimersByTimeAsync(650);
    expect(h.disk.commands.saveProjectFile).not.toHaveBeenCalled();
    expect([h.header(), h.lastStatus()]).toEqual(["dirty", "Edit after failure"]);
    h.disk.commands.saveProjectFileAs.mockImplementationOnce(async ({ document }) =>
      h.disk.answer("/projects/Rescued.skyloom", document as unknown as Record<string, unknown>),
    );
    await h.controller.saveProjectAs();
    expect(h.header()).toBe("saved");
  });
});

describe("opening a project", () => {
  it("applies a stored document: lists refilled in place, settings normalised, counters rebuilt", async () => {
    const h = setup();
    h.disk.files.set("/projects/Alps.skyloom", storedDocument("Alps", { vectorPlaceLabelPacks: [{ id: "label-pack-2" }] }));
    const lists = { ...h.lists };
    expect(await h.controller.openProject("/projects/Alps.skyloom")).toBe(true);
    expect(h.lists.keyframes).toBe(lists.keyframes);
    expect(h.lists.keyframes).toEqual([{ id: "k1", time: 3, hold: 0, easing: "easeInOutCubic", transition: "smooth" }]);
    expect(h.lists.cameraShots.map((shot) => shot.id)).toEqual(["camera-shot-legacy"]);
    expect(h.lists.audioTracks.map((t) => t.id)).toEqual(["audio-1"]);
    expect(h.state).toMatchObject({
      currentProjectName: "Alps",
      currentProjectPath: "/projects/Alps.skyloom",
      activeTheme: "forest",
      activeLanguage: "zh-TW",
      baseProjectDuration: 30,
      assetSequence: 8,
      overlayTrackSequence: 5,
      overlayClipSequence: 10,
      audioTrackSequence: 2,
      isApplyingProject: false,
    });
    expect(h.deps.labelPackController.migrateProjectPacksToGlobal).toHaveBeenCalledWith(
      expect.objectContaining({ vectorPlaceLabelPacks: [{ id: "label-pack-2" }] }),
    );
    expect(h.deps.applyTheme).toHaveBeenCalledWith("forest");
    expect([h.header(), h.lastStatus()]).toEqual(["saved", "Project opened"]);
    expect(h.deps.setProjectOpening.mock.calls).toEqual([[true], [false]]);
    expect(h.storage.getItem(LAST_PROJECT_PATH_KEY)).toBe("/projects/Alps.skyloom");
    expect(loadRecentProjects(h.storage).map((e) => e.path)).toEqual(["/projects/Alps.skyloom"]);
  });

  it("ignores change marks made while a document is applied", async () => {
    const h = setup();
    h.disk.files.set("/projects/Alps.skyloom", storedDocument("Alps"));
    h.deps.renderTimeline.mockImplementation(() => h.controller.markProjectChanged("Reset by a view"));
    await h.controller.openProject("/projects/Alps.skyloom");
    expect(h.status).not.toContain("Reset by a view");
    await vi.advanceTimersByTimeAsync(2000);
    expect(h.disk.commands.saveProjectFile).not.toHaveBeenCalled();
  });

  it("leaves the open project untouched when the file cannot be read or used", async () => {
    const h = await createdProject("/projects/Current.skyloom");
    h.lists.keyframes.push(keyframe("mine", 0));
    h.disk.files.set("/projects/Broken.skyloom", storedDocument("Broken", { keyframes: "not a list" }));
    for (const path of ["/projects/Missing.skyloom", "/projects/Broken.skyloom"]) {
      expect(await h.controller.openProject(path)).toBe(false);
      expect(h.header()).toBe("error");
      expect(h.lastStatus()).toMatch(/^Open failed: /);
      expect(h.state.currentProjectPath).toBe("/projects/Current.skyloom");
      expect(h.lists.keyframes.map((k) => k.id)).toEqual(["mine"]);
      expect(h.deps.setProjectOpening).toHaveBeenLastCalledWith(false);
    }
  });

  it("unblocks edits and saves after applying fails part-way, without writing the half-read state", async () => {
    const h = await createdProject("/projects/Current.skyloom");
    h.disk.files.set("/projects/Alps.skyloom", storedDocument("Alps"));
    h.deps.seedScienceAnnotations.mockRejectedValueOnce(new Error("overlay failed"));
    expect(await h.controller.openProject("/projects/Alps.skyloom")).toBe(false);
    expect([h.header(), h.lastStatus()]).toEqual(["error", "Open failed: overlay failed"]);
    expect(h.state.isApplyingProject).toBe(false);
    expect(h.state.currentProjectPath).toBeNull();
    h.controller.markProjectChanged("After");
    expect(h.header()).toBe("dirty");
    await vi.advanceTimersByTimeAsync(650);
    expect(h.disk.files.get("/projects/Alps.skyloom")).toEqual(storedDocument("Alps"));
  });

  it("flushes a pending autosave to the old project first and never rewrites the new file", async () => {
    const h = await createdProject("/projects/Old.skyloom");
    h.disk.files.set("/projects/Alps.skyloom", storedDocument("Alps"));
    h.lists.keyframes.push(keyframe("unsaved-edit", 5));
    h.controller.markProjectChanged("Add keyframe");
    await vi.advanceTimersByTimeAsync(200);
    await h.controller.openProject("/projects/Alps.skyloom");
    expect(h.disk.saves.map((s) => s.path)).toEqual(["/projects/Old.skyloom"]);
    expect(h.disk.saves[0].document.keyframes.map((k) => k.id)).toEqual(["unsaved-edit"]);
    await vi.advanceTimersByTimeAsync(5000);
    expect(h.disk.saves).toHaveLength(1);
    expect(h.state.currentProjectPath).toBe("/projects/Alps.skyloom");
  });

  it("keeps the old project open when its pending autosave fails", async () => {
    const h = await createdProject("/projects/Old.skyloom");
    h.disk.files.set("/projects/Alps.skyloom", storedDocument("Alps"));
    h.controller.markProjectChanged();
    h.disk.commands.saveProjectFile.mockRejectedValueOnce("disk full");
    expect(await h.controller.openProject("/projects/Alps.skyloom")).toBe(false);
    expect(h.disk.commands.openProjectFile).not.toHaveBeenCalled();
    expect(h.state.currentProjectPath).toBe("/projects/Old.skyloom");
    expect([h.header(), h.lastStatus()]).toEqual(["error", "Save failed: disk full"]);
  });

  it("lets a save in flight finish for its own project before another is opened", async () => {
    const h = await createdProject("/projects/Old.skyloom");
    h.disk.files.set("/projects/Alps.skyloom", storedDocument("Alps"));
    const slowSave = deferred<ProjectFile>();
    h.disk.commands.saveProjectFile.mockReturnValueOnce(slowSave.promise);
    h.controller.markProjectChanged();
    await vi.advanceTimersByTimeAsync(650);
    const opening = h.controller.openProject("/projects/Alps.skyloom");
    await vi.advanceTimersByTimeAsync(0);
    expect(h.disk.commands.openProjectFile).not.toHaveBeenCalled();
    slowSave.resolve(h.disk.answer("/projects/Old.skyloom", { assets: [{ id: "asset-old" }] }));
    expect(await opening).toBe(true);
    expect(h.state.currentProjectPath).toBe("/projects/Alps.skyloom");
    expect(h.lists.assets.map((a) => a.id)).toEqual(["asset-7"]);
  });

  it("runs two opens one after the other, so their projects never mix", async () => {
    const h = setup();
    h.disk.files.set("/projects/A.skyloom", storedDocument("A", { assets: [{ id: "asset-1", name: "a.gpx", kind: "gpx" }] }));
    h.disk.files.set("/projects/B.skyloom", storedDocument("B", { assets: [{ id: "asset-2", name: "b.gpx", kind: "gpx" }, { id: "asset-3", name: "c.gpx", kind: "gpx" }] }));
    const slowTerrain = deferred<void>();
    h.deps.setTerrainEnabled.mockReturnValueOnce(slowTerrain.promise);
    const first = h.controller.openProject("/projects/A.skyloom");
    const second = h.controller.openProject("/projects/B.skyloom");
    await vi.advanceTimersByTimeAsync(0);
    expect(h.disk.commands.openProjectFile.mock.calls).toEqual([["/projects/A.skyloom"]]);
    slowTerrain.resolve();
    expect(await Promise.all([first, second])).toEqual([true, true]);
    expect(h.state.currentProjectName).toBe("B");
    expect(h.lists.assets.map((a) => a.id)).toEqual(["asset-2", "asset-3"]);
    expect(h.state.assetSequence).toBe(4);
  });
});

describe("the open dialog", () => {
  it("changes nothing when cancelled", async () => {
    const h = setup();
    expect(await h.controller.openProjectPicker()).toBe(false);
    expect(h.headers).toEqual([]);
    expect(h.deps.setProjectOpening).not.toHaveBeenCalledWith(true);
  });

  it("applies the picked file and reports a failing dialog", async () => {
    const h = setup();
    h.disk.commands.pickProjectFile.mockResolvedValueOnce(h.disk.answer("/p/Picked.skyloom", storedDocument("")));
    expect(await h.controller.openProjectPicker()).toBe(true);
    expect(h.state.currentProjectName).toBe("Picked");
    expect(h.lastStatus()).toBe("Project opened");

    h.disk.commands.pickProjectFile.mockRejectedValueOnce(new Error("zenity crashed"));
    expect(await h.controller.openProjectPicker()).toBe(false);
    expect([h.header(), h.lastStatus()]).toEqual(["error", "Open failed: zenity crashed"]);
    expect(h.errors).toContain("Project file picker failed");
  });
});

describe("closing a project", () => {
  it("saves a project with a path and replaces it with a new unsaved one", async () => {
    const h = await createdProject();
    h.storage.setItem(LAST_PROJECT_PATH_KEY, "/projects/Alps.skyloom");
    h.controller.markProjectChanged();
    expect(await h.controller.closeProject()).toBe(true);
    expect(h.disk.saves.map((s) => s.path)).toEqual(["/projects/Alps.skyloom"]);
    expect(h.state.currentProjectPath).toBeNull();
    expect(h.state.currentProjectName).toMatch(/^Earth Project /);
    expect([h.header(), h.lastStatus()]).toEqual(["dirty", "Project closed"]);
    expect(h.storage.getItem(LAST_PROJECT_PATH_KEY)).toBeNull();
    await vi.advanceTimersByTimeAsync(2000);
    expect(h.disk.saves).toHaveLength(1);
  });

  it("stays open when its save fails", async () => {
    const h = await createdProject();
    h.disk.commands.saveProjectFile.mockRejectedValueOnce("no space left");
    expect(await h.controller.closeProject()).toBe(false);
    expect([h.header(), h.lastStatus()]).toEqual(["error", "Close failed: no space left"]);
    expect(h.state.currentProjectPath).toBe("/projects/Alps.skyloom");
  });

  it("tells the close command when there are changes that a close would lose", async () => {
    const h = await createdProject();
    expect(h.controller.hasUnsavedChanges()).toBe(false);
    h.controller.markProjectChanged();
    expect(h.controller.hasUnsavedChanges()).toBe(true);
    await vi.advanceTimersByTimeAsync(650);
    expect(h.controller.hasUnsavedChanges()).toBe(false);

    h.disk.commands.saveProjectFile.mockRejectedValueOnce("disk full");
    h.controller.markProjectChanged();
    await vi.advanceTimersByTimeAsync(650);
    expect(h.controller.hasUnsavedChanges()).toBe(true);

    await h.controller.closeProject();
    // The empty project that replaces a closed one has nothing to lose, until it is edited.
    expect(h.controller.hasUnsavedChanges()).toBe(false);
    h.controller.markProjectChanged();
    expect(h.controller.hasUnsavedChanges()).toBe(true);
  });
});

describe("restoring the last project", () => {
  it("forgets a last path that no longer opens", async () => {
    const h = setup();
    h.storage.setItem(LAST_PROJECT_PATH_KEY, "/gone.skyloom");
    await h.controller.restoreLastProject();
    expect(h.storage.getItem(LAST_PROJECT_PATH_KEY)).toBeNull();
    expect(h.header()).toBe("ready");
    expect(h.lastStatus()).toBe("Last project unavailable: Project file not found: /gone.skyloom");
  });
});

describe("the back end's notice about an opened project", () => {
  const NOTICE =
    'An interrupted save left files in this project\'s folder that cannot be settled here, so the project may mix two saved versions. If this is a copy, open the original where it was saved instead. Otherwise check its layers and thumbnail, save it, then delete the hidden ".vrs-" files beside it.';

  /**
   * Makes the back end answer every open with the Alps project and `fields`
   * laid over the answer, through the real command client: the answer is
   * whatever JSON the back end sent, not what the type promises.
   */
  function backEndAnswers(h: Harness, fields: Record<string, unknown>): void {
    const backEnd = createProjectCommands(async () => ({ ...h.disk.answer("/projects/Alps.skyloom", storedDocument("Alps")), ...fields }));
    h.disk.commands.openProjectFile.mockImplementation(backEnd.openProjectFile);
    h.disk.commands.pickProjectFile.mockImplementation(backEnd.pickProjectFile);
  }

  /** Every way a project comes from the back end, with the status that tells it opened. */
  const OPENINGS: [string, (h: Harness) => Promise<unknown>, string][] = [
    ["opening by path", (h) => h.controller.openProject("/projects/Alps.skyloom"), "Project opened"],
    ["the open dialog", (h) => h.controller.openProjectPicker(), "Project opened"],
    [
      "restoring the last project",
      (h) => {
        h.storage.setItem(LAST_PROJECT_PATH_KEY, "/projects/Alps.skyloom");
        return h.controller.restoreLastProject();
      },
      "Restored last project",
    ],
  ];

  // What the back end may send as the notice, and what the window shows for it.
  const NOTICES: [string, Record<string, unknown>, string | null][] = [
    ["a text", { notice: NOTICE }, NOTICE],
    ["no notice", {}, null],
    ["null", { notice: null }, null],
    ["an empty text", { notice: "" }, null],
    ["blanks", { notice: " \n " }, null],
    ["a number", { notice: 42 }, null],
    ["a flag", { notice: true }, null],
    ["an object", { notice: { text: NOTICE } }, null],
    ["a list", { notice: [NOTICE] }, null],
  ];

  describe.each(OPENINGS)("through %s", (_way, open, openedStatus) => {
    it.each(NOTICES)("with %s as the notice, opens the project and shows only a text", async (_case, fields, shown) => {
      const h = setup();
      backEndAnswers(h, fields);
      await open(h);
      expect(h.state.currentProjectPath).toBe("/projects/Alps.skyloom");
      expect(h.lastStatus()).toBe(openedStatus);
      expect(h.notice()).toBe(shown);
      // Nothing but the text itself ever reaches the window.
      const told = h.deps.setProjectNotice.mock.calls.map(([text]) => text).filter((text) => text !== null);
      expect(told).toEqual(shown === null ? [] : [NOTICE]);
    });
  });

  it("is told only once the project is open, and stays until another project takes its place", async () => {
    const h = setup();
    backEndAnswers(h, { notice: NOTICE });
    // An open that fails while applying shows no notice: that project never opened.
    h.deps.seedScienceAnnotations.mockRejectedValueOnce(new Error("overlay failed"));
    expect(await h.controller.openProject("/projects/Alps.skyloom")).toBe(false);
    expect(h.notice()).toBeNull();

    expect(await h.controller.openProject("/projects/Alps.skyloom")).toBe(true);
    expect(h.notice()).toBe(NOTICE);
    // A file that cannot be read leaves the project, and so its notice, where they were.
    h.disk.commands.openProjectFile.mockRejectedValueOnce(new Error("Project file not found"));
    expect(await h.controller.openProject("/projects/Missing.skyloom")).toBe(false);
    expect(h.notice()).toBe(NOTICE);

    // The next project does not inherit it, whether opened or created.
    backEndAnswers(h, {});
    expect(await h.controller.openProject("/projects/Alps.skyloom")).toBe(true);
    expect(h.notice()).toBeNull();
    backEndAnswers(h, { notice: NOTICE });
    await h.controller.openProject("/projects/Alps.skyloom");
    await h.controller.createNewProject({ name: "Fresh", path: "/projects/Fresh.skyloom" });
    expect(h.notice()).toBeNull();
  });
});
