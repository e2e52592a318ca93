// The life of the open project: new, open, save, Save As, autosave and close,
// with the header state and the status text kept in step.

import { normalizeTerrainExaggeration } from "../../model/project/projectSettingsValues";
import { PROJECT_DEFAULTS } from "../../model/project/projectDefaults";
import type { ProjectCommands } from "../../model/project/projectCommands";
import {
  buildProjectDocument,
  computeIdCounters,
  defaultAudioTrack,
  defaultOverlayTrack,
  defaultProjectName,
  NEW_PROJECT_COUNTERS,
  readProjectDocument,
  readProjectSettings,
  refillList,
  skippedRecordsNote,
} from "../../model/project/projectDocument";
import type { ProjectHeaderState } from "./projectHeader";
import type {
  EditingLists,
  IdCounters,
  KeyValueStorage,
  ProductionState,
  ProjectAsset,
  ProjectDocument,
  ProjectFile,
  ProjectSettings,
} from "../../model/project/projectTypes";
import { rememberRecentProject } from "./recentProjects";
import { errorText as errorTextOf } from "../../bridge/errorText";

export const AUTOSAVE_DELAY_MS = 650;
export const LAST_PROJECT_PATH_KEY = "vistaroam.lastProjectPath";

/** The state facade of the composition root; writing a field also updates the store's mirror. */
export interface ProjectState extends IdCounters {
  currentProjectName: string;
  currentProjectPath: string | null;
  currentProjectThumbnailDataUrl?: string;
  isApplyingProject: boolean;
  autoSaveTimer?: ReturnType<typeof setTimeout>;
  baseProjectDuration: number;
  production?: ProductionState;
  activeCanvasAspectId: string;
  activeTheme: string;
  activeLanguage: string;
  atmosphereEnabled: boolean;
  placeLabelsEnabled: boolean;
  vectorPlaceLabelsEnabled: boolean;
  terrainEnabled: boolean;
  placeLabelsSource: string;
  activeImagerySource: string;
  mapStyle: string;
  imagerySaturation: number;
  terrainExaggeration: number;
  vectorPlaceLabelSize: number;
  selectedItem: unknown;
  currentTimelineTime: number;
}

/** The detail of "vistaroam:create-new-project". */
export interface NewProjectRequest {
  name?: string;
  path?: string;
  terrainEnabled?: boolean;
  terrainExaggeration?: number;
  baseDuration?: number;
}

export interface LabelPackProjectOperations {
  resetSequence(): void;
  refreshSequence(): void;
  migrateProjectPacksToGlobal(document: Record<string, unknown>): unknown;
}

type Action = () => void;
type AsyncAction = () => Promise<unknown> | void;

export interface ProjectControllerDeps extends EditingLists {
  state: ProjectState;
  defaultProjectDuration?: number;
  defaultImagerySaturation?: number;
  defaultTerrainExaggeration?: number;
  labelPackController: LabelPackProjectOperations;
  commands: ProjectCommands;
  /** Holds the last project path and the recent-projects list. */
  storage: KeyValueStorage;

  stopPreview: Action;
  /** Stops a running assistant run and settles once its edits are rolled back. */
  stopAiRun: AsyncAction;
  clearAiAgentSession: Action;
  clearPreviewAudioElements: Action;
  clearAllOverlayEntities: Action;
  invalidateProjectVectorPlaceLabelCache: Action;

  syncProjectControls: Action;
  applyTheme(theme: string): void;
  applyLanguage: Action;
  applyAtmosphere: Action;
  applyImagerySaturation: Action;
  setTerrainEnabled(enabled: boolean): Promise<unknown> | void;
  setTerrainExaggeration(value: number): void;
  setBaseImagerySource(id: string): Promise<unknown> | void;
  enablePlaceLabels(enabled: boolean): Promise<unknown> | void;
  enableVectorPlaceLabels(enabled: boolean): unknown;

  renderAssetLibrary: Action;
  renderAspectMenu: Action;
  resizeSceneCanvas: Action;
  renderTimeline: Action;
  renderInspector: Action;
  refreshDurationReadouts: Action;
  syncSceneToProjectStartFrame: Action;

  seedScienceAnnotations: AsyncAction;
  warmAudioWaveforms: Action;
  refreshAssetSourceStatus: Action;
  reloadVectorPlaceLabelPacks: AsyncAction;
  resetTimelineHistory: Action;

  captureProjectThumbnail(): Promise<string | undefined | null>;

  updateProjectHeader(state: ProjectHeaderState): void;
  setStatus(text: string): void;
  /**
   * Shows the back end's notice about the project just opened, which stays until
   * the user dismisses it; null takes a shown notice away (another project is
   * taking the editing state).
   */
  setProjectNotice(notice: string | null): void;
  setProjectOpening(opening: boolean): void;

  now?: () => Date;
  logError?: (context: string, error: unknown) => void;
}

/** The text of a rejection, cut to its first 90 characters. */
export const errorText = (error: unknown, limit = 90): string => errorTextOf(error, limit);

/** The notice an opened file brings: only a text with something in it; anything else the back end sent is ignored. */
function noticeOf(file: ProjectFile): string | null {
  const notice: unknown = file.notice;
  return typeof notice === "string" && notice.trim() !== "" ? notice : null;
}

export function projectController(deps: ProjectControllerDeps) {
  const { state } = deps;
  const lists: EditingLists = deps;
  const now = deps.now ?? (() => new Date());
  const logError = deps.logError ?? ((context: string, error: unknown) => console.error(context, error));
  const defaultDuration = deps.defaultProjectDuration ?? PROJECT_DEFAULTS.baseProjectDuration;
  const defaultSaturation = deps.defaultImagerySaturation ?? PROJECT_DEFAULTS.imagerySaturation;
  const defaultExaggeration = deps.defaultTerrainExaggeration ?? PROJECT_DEFAULTS.terrainExaggeration;

  let headerState: ProjectHeaderState = "ready";
  // Change marks counted, and how many of them the last successful save covered.
  let changeCount = 0;
  let savedChangeCount = 0;
  let headerChanges = 0;
  // Bumped whenever another project takes the editing state; a save that finishes
  // after that must not write its answer into the new project.
  let generation = 0;
  const savesInFlight = new Set<Promise<boolean>>();
  let switching: Promise<unknown> = Promise.resolve();

  function setHeader(next: ProjectHeaderState): void {
    headerState = next;
    headerChanges += 1;
    deps.updateProjectHeader(next);
  }

  /** Logs a failure, shows the error header and puts the cut error text into the status. */
  function reportFailure(context: string, statusPrefix: string, error: unknown): void {
    logError(context, error);
    setHeader("error");
    deps.setStatus(`${statusPrefix}${errorText(error)}`);
  }

  function storeSafely(write: () => void): void {
    try {
      write();
    } catch (error) {
      logError("Project local storage write failed", error);
    }
  }

  function rememberLastProjectPath(path: string | null | undefined): void {
    if (path) storeSafely(() => deps.storage.setItem(LAST_PROJECT_PATH_KEY, path));
  }

  function forgetLastProjectPath(): void {
    storeSafely(() => deps.storage.removeItem(LAST_PROJECT_PATH_KEY));
  }

  function rememberRecent(file: ProjectFile): void {
    const documentThumbnail = file.document?.thumbnailDataUrl;
    const thumbnailDataUrl =
      state.currentProjectThumbnailDataUrl ?? (typeof documentThumbnail === "string" ? documentThumbnail : undefined);
    storeSafely(() =>
      rememberRecentProject(deps.storage, {
        path: file.path,
        fileName: file.fileName,
        modified: Math.floor(now().getTime() / 1000),
        ...(thumbnailDataUrl ? { thumbnailDataUrl } : {}),
      }),
    );
  }

  /**
   * Takes the back end's form of the saved assets (files in the assets folder in
   * place of embedded data). An asset added, changed or removed while the save
   * was in flight keeps its current form, so no edit made meanwhile is lost.
   */
  function takeSavedAssets(returned: unknown, sent: readonly ProjectAsset[]): void {
    if (!Array.isArray(returned)) return;
    const sentById = new Map(sent.map((asset) => [asset.id, JSON.stringify(asset)]));
    const savedById = new Map((returned as ProjectAsset[]).map((asset) => [asset.id, asset]));
    refillList(
      lists.assets,
      lists.assets.map((asset) => {
        const saved = savedById.get(asset.id);
        return saved && sentById.get(asset.id) === JSON.stringify(asset) ? saved : asset;
      }),
    );
  }

  function takeSavedResult(file: ProjectFile, sent: ProjectDocument): void {
    takeSavedAssets(file.document?.assets, sent.assets);
    state.currentProjectPath = file.path;
    if (file.name) state.currentProjectName = file.name;
  }

  async function captureThumbnail(): Promise<string | undefined> {
    try {
      return (await deps.captureProjectThumbnail()) || undefined;
    } catch (error) {
      logError("Project thumbnail refresh failed", error);
      return undefined;
    }
  }

  async function refreshThumbnail(): Promise<void> {
    const thumbnail = await captureThumbnail();
    if (thumbnail) state.currentProjectThumbnailDataUrl = thumbnail;
  }

  function createProjectDocument(): ProjectDocument {
    return buildProjectDocument(
      {
        name: state.currentProjectName,
        baseProjectDuration: state.baseProjectDuration,
        activeCanvasAspectId: state.activeCanvasAspectId,
        activeTheme: state.activeTheme,
        activeLanguage: state.activeLanguage,
        placeLabelsEnabled: state.placeLabelsEnabled,
        placeLabelsSource: state.placeLabelsSource,
        vectorPlaceLabelsEnabled: state.vectorPlaceLabelsEnabled,
        atmosphereEnabled: state.atmosphereEnabled,
        thumbnailDataUrl: state.currentProjectThumbnailDataUrl,
        activeImagerySource: state.activeImagerySource,
        imagerySaturation: state.imagerySaturation,
        mapStyle: state.mapStyle,
        terrainEnabled: state.terrainEnabled,
        terrainExaggeration: state.terrainExaggeration,
        vectorPlaceLabelSize: state.vectorPlaceLabelSize,
        production: state.production ?? undefined,
        ...lists,
      },
      now(),
    );
  }

  function currentSaveRequest(path: string) {
    return { path, name: state.currentProjectName, document: createProjectDocument() };
  }

  function refreshSequences(): void {
    Object.assign(state, computeIdCounters(lists));
  }

  function clearAutosaveTimer(): boolean {
    if (state.autoSaveTimer === undefined) return false;
    clearTimeout(state.autoSaveTimer);
    state.autoSaveTimer = undefined;
    return true;
  }

  /** Keeps a save in the in-flight set until it settles; resolves true when nothing was lost. */
  function tracked(save: Promise<boolean>): Promise<boolean> {
    savesInFlight.add(save);
    const forget = () => savesInFlight.delete(save);
    save.then(forget, forget);
    return save;
  }

  /** Runs project switches one after another, so two of them never mix two projects. */
  function serialized<T>(operation: () => Promise<T>): Promise<T> {
    const run = switching.then(operation, operation);
    switching = run.catch(() => undefined);
    return run;
  }

  /**
   * Before another project takes the editing state: the pending autosave is run
   * now (or dropped when the caller saves the project itself) and every save in
   * flight is waited for. False when the pending autosave failed.
   */
  async function settleSaves(runPendingAutosave: boolean): Promise<boolean> {
    let saved = true;
    if (clearAutosaveTimer() && runPendingAutosave) saved = await saveNow("auto");
    while (savesInFlight.size > 0) await Promise.all([...savesInFlight]);
    return saved;
  }

  function markSavedUpTo(changes: number): void {
    savedChangeCount = Math.max(savedChangeCount, changes);
  }

  function markProjectChanged(label = "Editing"): void {
    if (state.isApplyingProject) return;
    changeCount += 1;
    setHeader("dirty");
    deps.setStatus(label);
    if (!state.currentProjectPath) return;
    clearAutosaveTimer();
    state.autoSaveTimer = setTimeout(() => {
      state.autoSaveTimer = undefined;
      void saveNow("auto");
    }, AUTOSAVE_DELAY_MS);
  }

  function saveNow(mode: "manual" | "auto"): Promise<boolean> {
    return tracked(runSave(mode));
  }

  async function runSave(mode: "manual" | "auto"): Promise<boolean> {
    if (state.isApplyingProject) return true;
    const path = state.currentProjectPath;
    if (!path) {
      if (mode === "manual") return runSaveAs();
      setHeader("dirty");
      return false;
    }
    const started = generation;
    const changes = changeCount;
    setHeader("saving");
    if (mode === "manual") await refreshThumbnail();
    try {
      const request = currentSaveRequest(path);
      const file = await deps.commands.saveProjectFile(request);
      if (started !== generation) return true;
      takeSavedResult(file, request.document);
      markSavedUpTo(changes);
      rememberLastProjectPath(file.path);
      rememberRecent(file);
      setHeader("saved");
      deps.setStatus(mode === "manual" ? "Project saved" : "Auto saved");
      return true;
    } catch (error) {
      if (started === generation) reportFailure("Project save failed", "Save failed: ", error);
      else logError("Project save failed", error);
      return false;
    }
  }

  function saveAs(): Promise<boolean> {
    return tracked(runSaveAs());
  }

  async function runSaveAs(): Promise<boolean> {
    if (state.isApplyingProject) return true;
    const before = headerState;
    const started = generation;
    const changes = changeCount;
    setHeader("saving");
    const savingMark = headerChanges;
    await refreshThumbnail();
    try {
      const document = createProjectDocument();
      const file = await deps.commands.saveProjectFileAs({ name: state.currentProjectName, document });
      if (started !== generation) return true;
      if (!file) {
        // A cancelled dialog is no save. A project without a file stays unsaved; one
        // with a file returns to where it was (after a failed save it stays an error),
        // unless another operation moved the header meanwhile.
        const hasPath = Boolean(state.currentProjectPath);
        const transient = before === "saving" || before === "opening";
        if (headerChanges === savingMark) setHeader(!hasPath ? "dirty" : transient ? "saved" : before);
        deps.setStatus(hasPath && headerState === "saved" ? "Project saved" : "Save As canceled");
        return true;
      }
      takeSavedResult(file, document);
      markSavedUpTo(changes);
      rememberLastProjectPath(file.path);
      rememberRecent(file);
      setHeader("saved");
      deps.setStatus("Project saved as");
      return true;
    } catch (error) {
      if (started === generation) reportFailure("Project save as failed", "Save As failed: ", error);
      else logError("Project save as failed", error);
      return false;
    }
  }

  function writeProjectSettings(settings: ProjectSettings): void {
    state.baseProjectDuration = settings.baseProjectDuration;
    state.activeCanvasAspectId = settings.activeCanvasAspectId;
    state.activeTheme = settings.theme;
    state.activeLanguage = settings.language;
    state.atmosphereEnabled = settings.atmosphereEnabled;
    state.placeLabelsEnabled = settings.placeLabelsEnabled;
    state.placeLabelsSource = settings.placeLabelsSource;
    state.vectorPlaceLabelsEnabled = settings.vectorPlaceLabelsEnabled;
  }

  function writeSceneSettings(settings: ProjectSettings): void {
    state.activeImagerySource = settings.imagerySource;
    state.imagerySaturation = settings.imagerySaturation;
    state.mapStyle = settings.mapStyle;
    state.terrainEnabled = settings.terrainEnabled;
    state.terrainExaggeration = settings.terrainExaggeration;
    state.vectorPlaceLabelSize = settings.vectorPlaceLabelSize;
  }

  async function applyScene(): Promise<void> {
    deps.syncProjectControls();
    deps.applyTheme(state.activeTheme);
    deps.applyImagerySaturation();
    deps.applyAtmosphere();
    await deps.setTerrainEnabled(state.terrainEnabled);
    deps.setTerrainExaggeration(state.terrainExaggeration);
    await Promise.all([
      deps.setBaseImagerySource(state.activeImagerySource),
      deps.enablePlaceLabels(state.placeLabelsEnabled),
    ]);
    deps.enableVectorPlaceLabels(state.vectorPlaceLabelsEnabled);
  }

  function clearRuntime(): void {
    deps.stopPreview();
    deps.clearAiAgentSession();
    deps.clearPreviewAudioElements();
    deps.clearAllOverlayEntities();
  }

  function renderProjectViews(): void {
    deps.renderAssetLibrary();
    deps.renderAspectMenu();
    deps.resizeSceneCanvas();
    deps.renderTimeline();
    deps.renderInspector();
  }

  /**
   * Runs a step that rewrites the editing state with the applying flag raised.
   * Whatever happens the flag is lowered again, so later edits and saves work;
   * when the step fails part-way the half-replaced state is detached from its
   * file, so no autosave can write it over a project on disk.
   */
  async function whileApplying(step: () => Promise<void>): Promise<void> {
    generation += 1;
    state.isApplyingProject = true;
    // A notice told about the project being replaced; it does not hold for the next one.
    deps.setProjectNotice(null);
    try {
      await step();
    } catch (error) {
      state.currentProjectPath = null;
      throw error;
    } finally {
      state.isApplyingProject = false;
      // Another project, opened or new, starts with nothing to save.
      savedChangeCount = changeCount;
    }
  }

  /** Applies a stored document; the answer is what the status adds about records left out ("" when none). */
  async function applyDocument(file: ProjectFile): Promise<string> {
    // Read everything first: a document the reader cannot use leaves the open project untouched.
    const project = readProjectDocument(file);
    const settings = project.settings;
    // A running assistant run must not go on editing the next project, nor leave its half in the old one.
    await deps.stopAiRun();
    // Edits made while the file was loading still belong to the old project.
    await settleSaves(true);
    await whileApplying(async () => {
      clearRuntime();
      state.currentProjectName = project.name;
      state.currentProjectPath = file.path || null;
      state.currentProjectThumbnailDataUrl = project.thumbnailDataUrl;
      rememberLastProjectPath(file.path);

      state.production = project.production;
      writeProjectSettings(settings);
      // Older documents carry label packs; they join the global list before the scene sources are set.
      void deps.labelPackController.migrateProjectPacksToGlobal(file.document);
      writeSceneSettings(settings);

      await applyScene();
      deps.applyLanguage();

      refillList(lists.assets, project.assets);
      deps.invalidateProjectVectorPlaceLabelCache();
      refillList(lists.keyframes, project.keyframes);
      refillList(lists.cameraShots, project.cameraShots);
      refillList(lists.overlayTracks, project.overlayTracks);
      refillList(lists.screenTracks, project.screenTracks);
      refillList(lists.effectTracks, project.effectTracks);
      refillList(lists.audioTracks, project.audioTracks);
      deps.labelPackController.refreshSequence();
      state.selectedItem = null;
      state.currentTimelineTime = 0;
      refreshSequences();

      renderProjectViews();
      deps.syncSceneToProjectStartFrame();
      await deps.seedScienceAnnotations();
      await refreshThumbnail();
      rememberRecent(file);
      deps.warmAudioWaveforms();
      deps.refreshDurationReadouts();
      deps.resetTimelineHistory();
      setHeader("saved");
    });
    // Told once the project is open, before the user works on it.
    const notice = noticeOf(file);
    if (notice !== null) deps.setProjectNotice(notice);
    deps.refreshAssetSourceStatus();
    void deps.reloadVectorPlaceLabelPacks();
    return skippedRecordsNote(project.skipped);
  }

  function requestedDuration(value: unknown): number {
    const seconds = value === null || value === undefined ? Number.NaN : Number(value);
    return Number.isFinite(seconds) ? Math.max(1, seconds) : defaultDuration;
  }

  /** False when the new project could not be set up (the failure is in the header). */
  async function createProject(request?: NewProjectRequest | null): Promise<boolean> {
    await deps.stopAiRun();
    const oldPath = state.currentProjectPath;
    if (request && oldPath) {
      await settleSaves(false);
      try {
        await refreshThumbnail();
        await deps.commands.saveProjectFile(currentSaveRequest(oldPath));
      } catch (error) {
        logError("Best-effort save before creating a new project failed", error);
      }
    } else {
      await settleSaves(true);
    }

    const name = (typeof request?.name === "string" ? request.name.trim() : "") || defaultProjectName(now());
    const path = (typeof request?.path === "string" && request.path) || null;
    await settleSaves(true);
    try {
      await whileApplying(async () => {
        clearRuntime();
        deps.invalidateProjectVectorPlaceLabelCache();
        refillList(lists.assets, []);
        refillList(lists.keyframes, []);
        refillList(lists.cameraShots, []);
        refillList(lists.screenTracks, []);
        refillList(lists.effectTracks, []);
        refillList(lists.overlayTracks, [defaultOverlayTrack()]);
        refillList(lists.audioTracks, [defaultAudioTrack()]);
        Object.assign(state, NEW_PROJECT_COUNTERS);
        deps.labelPackController.resetSequence();

        state.currentTimelineTime = 0;
        state.selectedItem = null;
        state.production = undefined;
        // The settings of an empty document, with the request's terrain and duration; the language stays.
        const settings: ProjectSettings = {
          ...readProjectSettings({}),
          language: state.activeLanguage,
          imagerySaturation: defaultSaturation,
          terrainEnabled: typeof request?.terrainEnabled === "boolean" ? request.terrainEnabled : true,
          terrainExaggeration: normalizeTerrainExaggeration(request?.terrainExaggeration ?? defaultExaggeration),
          baseProjectDuration: requestedDuration(request?.baseDuration),
        };
        writeProjectSettings(settings);
        writeSceneSettings(settings);

        await applyScene();
        state.currentProjectName = name;
        state.currentProjectPath = path;
        renderProjectViews();
        deps.refreshDurationReadouts();
        deps.syncSceneToProjectStartFrame();
        state.currentProjectThumbnailDataUrl = await captureThumbnail();
        deps.resetTimelineHistory();
        if (path) {
          setHeader("saving");
          deps.setStatus("Creating project");
        } else {
          setHeader("dirty");
          deps.setStatus("New unsaved project");
        }
      });
    } catch (error) {
      reportFailure("Project create failed", "Create failed: ", error);
      return false;
    }

    if (!path) {
      forgetLastProjectPath();
      return true;
    }
    try {
      const request = currentSaveRequest(path);
      const file = await deps.commands.saveProjectFile(request);
      takeSavedResult(file, request.document);
      rememberLastProjectPath(file.path);
      rememberRecent(file);
      setHeader("saved");
      deps.setStatus("Project created");
    } catch (error) {
      // The new project stays open with its chosen path, so the next change autosaves it there.
      reportFailure("Project create failed", "Create failed: ", error);
    }
    return true;
  }

  /**
   * Opens the file that `load` gives (null: nothing chosen). The open dialog shows
   * the opening state only once a file was chosen; a path shows it at once.
   */
  async function openThrough(
    failureContext: string,
    openingBeforeLoad: boolean,
    load: () => Promise<ProjectFile | null>,
  ): Promise<boolean> {
    // A failed flush keeps the current project open, so its unsaved edits are not dropped.
    if (!(await settleSaves(true))) return false;
    const beginOpening = () => {
      setHeader("opening");
      deps.setProjectOpening(true);
    };
    try {
      if (openingBeforeLoad) beginOpening();
      const file = await load();
      if (!file) return false;
      if (!openingBeforeLoad) beginOpening();
      const skipped = await applyDocument(file);
      deps.setStatus(`Project opened${skipped}`);
      return true;
    } catch (error) {
      reportFailure(failureContext, "Open failed: ", error);
      return false;
    } finally {
      deps.setProjectOpening(false);
    }
  }

  async function closeProject(): Promise<boolean> {
    if (state.isApplyingProject) return false;
    await deps.stopAiRun();
    const path = state.currentProjectPath;
    if (path) {
      await settleSaves(false);
      setHeader("saving");
      await refreshThumbnail();
      try {
        const changes = changeCount;
        const request = currentSaveRequest(path);
        const file = await deps.commands.saveProjectFile(request);
        takeSavedResult(file, request.document);
        markSavedUpTo(changes);
        rememberRecent(file);
      } catch (error) {
        reportFailure("Project close save failed", "Close failed: ", error);
        return false;
      }
    }
    if (!(await createProject())) return false;
    deps.setStatus("Project closed");
    return true;
  }

  async function restoreLastProject(): Promise<void> {
    const stored = deps.storage.getItem(LAST_PROJECT_PATH_KEY);
    if (!stored || state.currentProjectPath) return;
    setHeader("opening");
    try {
      const skipped = await applyDocument(await deps.commands.openProjectFile(stored));
      deps.setStatus(`Restored last project${skipped}`);
    } catch (error) {
      logError("Last project restore failed", error);
      forgetLastProjectPath();
      setHeader("ready");
      deps.setStatus(`Last project unavailable: ${errorText(error, 80)}`);
    }
  }

  return {
    createNewProject: (request?: NewProjectRequest | null): Promise<void> =>
      serialized(() => createProject(request)).then(() => undefined),
    openProject: (path: string): Promise<boolean> =>
      serialized(() => openThrough("Project open failed", true, () => deps.commands.openProjectFile(path))),
    openProjectPicker: (): Promise<boolean> =>
      serialized(() => openThrough("Project file picker failed", false, () => deps.commands.pickProjectFile())),
    applyProjectDocument: (file: ProjectFile): Promise<void> => serialized(() => applyDocument(file)).then(() => undefined),
    saveProjectNow: async (mode: "manual" | "auto" = "manual"): Promise<void> => {
      await saveNow(mode);
    },
    saveProjectAs: async (): Promise<void> => {
      await saveAs();
    },
    closeProject: (): Promise<boolean> => serialized(closeProject),
    markProjectChanged,
    createProjectDocument,
    refreshSequences,
    restoreLastProject: (): Promise<void> => serialized(restoreLastProject),
    /** Whether changes were made since the last successful save; the close command asks before going on. */
    hasUnsavedChanges: (): boolean => changeCount !== savedChangeCount,
  };
}

export type ProjectController = ReturnType<typeof projectController>;
