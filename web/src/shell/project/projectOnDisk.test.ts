// @vitest-environment node
// The project controller against the real back end: the loopback test host
// writes and reads the project files, dialogs are answered by a picker script,
// and the files are checked on disk.
import { spawn, type ChildProcess } from "node:child_process";
import { chmodSync, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { createProjectCommands, type ProjectCommands } from "../../model/project/projectCommands";
import { projectController } from "./projectController";
import type { ProjectHeaderState } from "./projectHeader";
import type { CameraKeyframe } from "../../model/project/projectTypes";
import { loadRecentProjects } from "./recentProjects";
import { emptyEditingLists, initialProjectState } from "./projectTestState";
import { memoryStorage } from "../../model/project/testStorage";

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../../..");
const buildDir = process.env.VR_BUILD_DIR ? path.resolve(process.env.VR_BUILD_DIR) : path.join(repoRoot, "build");
const testHost = path.join(buildDir, "vistaroam-testhost");

let home: string;
let host: ChildProcess | undefined;
let commands: ProjectCommands;
const pickerAnswer = () => path.join(home, "picker-answer");

async function startHost(): Promise<string> {
  const picker = path.join(home, "picker.sh");
  writeFileSync(picker, '#!/bin/sh\nanswer=$(cat "$VR_TEST_PICKER_ANSWER" 2>/dev/null)\n[ -n "$answer" ] || exit 1\nprintf "%s\\n" "$answer"\n');
  chmodSync(picker, 0o755);
  host = spawn(testHost, ["--port", "0"], {
    cwd: home,
    env: { ...process.env, HOME: home, VISTAROAM_PICKER: picker, VR_TEST_PICKER_ANSWER: pickerAnswer() },
    stdio: ["ignore", "pipe", "inherit"],
  });
  const lines = createInterface({ input: host.stdout! });
  return new Promise((resolve, reject) => {
    host!.once("exit", (code) => reject(new Error(`test host exited with ${code}`)));
    lines.once("line", resolve);
  });
}

function answerNextDialog(answer: string): void {
  writeFileSync(pickerAnswer(), answer);
}

function project() {
  const headers: ProjectHeaderState[] = [];
  const status: string[] = [];
  const storage = memoryStorage();
  const lists = emptyEditingLists();
  const state = initialProjectState();
  const nothing = () => undefined;
  const controller = projectController({
    state,
    ...lists,
    labelPackController: { resetSequence: nothing, refreshSequence: nothing, migrateProjectPacksToGlobal: nothing },
    commands,
    storage,
    stopPreview: nothing,
    stopAiRun: nothing,
    clearAiAgentSession: nothing,
    clearPreviewAudioElements: nothing,
    clearAllOverlayEntities: nothing,
    invalidateProjectVectorPlaceLabelCache: nothing,
    syncProjectControls: nothing,
    applyTheme: nothing,
    applyLanguage: nothing,
    applyAtmosphere: nothing,
    applyImagerySaturation: nothing,
    setTerrainEnabled: nothing,
    setTerrainExaggeration: nothing,
    setBaseImagerySource: nothing,
    enablePlaceLabels: nothing,
    enableVectorPlaceLabels: nothing,
    renderAssetLibrary: nothing,
    renderAspectMenu: nothing,
    resizeSceneCanvas: nothing,
    renderTimeline: nothing,
    renderInspector: nothing,
    refreshDurationReadouts: nothing,
    syncSceneToProjectStartFrame: nothing,
    seedScienceAnnotations: nothing,
    warmAudioWaveforms: nothing,
    refreshAssetSourceStatus: nothing,
    reloadVectorPlaceLabelPacks: nothing,
    resetTimelineHistory: nothing,
    // A tiny JPEG stands in for the globe's picture.
    captureProjectThumbnail: async () => `data:image/jpeg;base64,${TINY_JPEG}`,
    updateProjectHeader: (next) => void headers.push(next),
    setStatus: (text) => void status.push(text),
    setProjectNotice: nothing,
    setProjectOpening: nothing,
    logError: nothing,
  });
  return { controller, state, lists, storage, headers, status };
}

const TINY_JPEG =
  "/9j/4AAQSkZJRgABAQEASABIAAD/2wBDAP//////////////////////////////////////////////////////////////////////////////////////wgALCAABAAEBAREA/8QAFBABAAAAAAAAAAAAAAAAAAAAAP/aAAgBAQABPxA=";

const readJson = (file: string) => JSON.parse(readFileSync(file, "utf8")) as Record<string, unknown>;

function waitFor(check: () => boolean): Promise<void> {
  return new Promise((resolve) => {
    const poll = () => (check() ? resolve() : setTimeout(poll, 20));
    poll();
  });
}

describe.skipIf(!existsSync(testHost))("projects on disk through the test host", () => {
  beforeAll(async () => {
    home = mkdtempSync(path.join(tmpdir(), "vistaroam-projects-"));
    const ready = new URL(await startHost());
    const token = ready.searchParams.get("token") ?? "";
    commands = createProjectCommands(async (name, args = {}) => {
      const answer = await fetch(`${ready.origin}/ipc/${name}`, {
        method: "POST",
        headers: { "content-type": "application/json", "x-vistaroam-token": token },
        body: JSON.stringify(args),
      });
      const text = await answer.text();
      if (answer.status !== 200) throw text;
      return JSON.parse(text);
    });
  });

  afterAll(() => {
    host?.kill("SIGTERM");
    rmSync(home, { recursive: true, force: true });
  });

  it("creates, autosaves, saves as, closes and reopens a project", async () => {
    const p = project();
    const proposed = await commands.defaultProjectSavePath("Alps");
    expect(proposed).toMatch(/Documents\/Vistaroam\/Projects\/Alps\.skyloom$/);

    await p.controller.createNewProject({ name: "Alps", path: proposed, terrainExaggeration: 3, baseDuration: 42 });
    expect(p.status.at(-1)).toBe("Project created");
    const created = readJson(proposed);
    expect(created).toMatchObject({ format: "skyloom.project", version: 2, name: "Alps" });
    expect(created.settings).toMatchObject({ terrainExaggeration: 3, baseProjectDuration: 42, theme: "carbon" });
    expect(Object.keys(created)).toEqual([...Object.keys(created)].sort());

    // An edit is saved by itself once the edits pause.
    p.lists.keyframes.push({ id: "k-1", time: 2, lon: 7.6, lat: 46, height: 4000 } as CameraKeyframe);
    p.state.activeTheme = "forest";
    p.controller.markProjectChanged("Add keyframe");
    await waitFor(() => p.status.at(-1) === "Auto saved");
    expect(readJson(proposed)).toMatchObject({ keyframes: [{ id: "k-1", time: 2 }], settings: { theme: "forest" } });

    // Save As under a new name, chosen in the (scripted) dialog.
    const copy = path.join(home, "Coast.skyloom");
    answerNextDialog(copy);
    await p.controller.saveProjectAs();
    expect(p.status.at(-1)).toBe("Project saved as");
    expect(p.state.currentProjectPath).toBe(copy);
    expect(readJson(copy)).toMatchObject({ name: "Coast" });

    // A cancelled Save As changes nothing.
    answerNextDialog("");
    await p.controller.saveProjectAs();
    expect([p.headers.at(-1), p.status.at(-1)]).toEqual(["saved", "Project saved"]);

    expect(await p.controller.closeProject()).toBe(true);
    expect(p.state.currentProjectPath).toBeNull();
    // Saves within one second have equal times, so only the set of entries is fixed here.
    const recent = loadRecentProjects(p.storage);
    expect(recent.map((entry) => entry.path).sort()).toEqual([proposed, copy].sort());
    for (const entry of recent) expect(entry.thumbnailDataUrl).toMatch(/^data:image\/jpeg;base64,/);

    // The hub's scan finds the project in the default folder.
    expect((await commands.listProjectFiles()).map((entry) => entry.path)).toContain(proposed);

    expect(await p.controller.openProject(copy)).toBe(true);
    expect(p.state).toMatchObject({ currentProjectName: "Coast", activeTheme: "forest", terrainExaggeration: 3 });
    expect(p.lists.keyframes).toMatchObject([{ id: "k-1", easing: "easeInOutCubic", hold: 0, transition: "smooth" }]);
    expect(p.lists.cameraShots).toEqual([]);
  });

  it("opens a file chosen in the open dialog and reports one that is not a project", async () => {
    const p = project();
    const legacy = path.join(home, "Legacy.skyloom");
    writeFileSync(
      legacy,
      JSON.stringify({ name: "Legacy", keyframes: [{ id: "a", time: 2 }, { id: "b", time: 8 }], settings: { imagerySaturation: "vivid" } }),
    );
    answerNextDialog(legacy);
    expect(await p.controller.openProjectPicker()).toBe(true);
    expect(p.state.imagerySaturation).toBe(0.5);
    expect(p.lists.cameraShots).toMatchObject([{ id: "camera-shot-legacy", start: 2, duration: 6 }]);

    const broken = path.join(home, "Broken.skyloom");
    writeFileSync(broken, "{ not json");
    expect(await p.controller.openProject(broken)).toBe(false);
    expect(p.status.at(-1)).toMatch(/^Open failed: /);
    expect(p.state.currentProjectPath).toBe(legacy);
  });
});
