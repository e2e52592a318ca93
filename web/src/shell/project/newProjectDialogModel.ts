// The new-project dialog's fields and rules: a proposed file path that follows
// the name (160 ms after the last change), a path chosen in the save dialog that
// stays, and the request sent when the user creates the project.

import type { NewProjectRequest } from "./projectController";
import type { ProjectCommands } from "../../model/project/projectCommands";
import { newProjectDefaultName } from "./recentProjects";

export const DEFAULT_PATH_DELAY_MS = 160;

export interface NewProjectFields {
  name: string;
  path: string;
  pathPicked: boolean;
  terrainEnabled: boolean;
  /** Number inputs keep the text typed into them. */
  terrainExaggeration: string;
  duration: string;
}

export interface NewProjectDialogDeps {
  commands: Pick<ProjectCommands, "defaultProjectSavePath" | "pickProjectSavePath">;
  /** The stored terrain exaggeration preference. */
  getTerrainExaggeration(): number | undefined;
  onFields(fields: NewProjectFields): void;
  /** Sends the request, closes the hub and closes the dialog. */
  submit(request: NewProjectRequest): void;
  now?: () => Date;
  logError?: (context: string, error: unknown) => void;
}

export function canCreateProject(fields: NewProjectFields): boolean {
  return fields.name.trim() !== "" && fields.path.trim() !== "";
}

/** The request of the filled-in dialog; the project controller clamps the exaggeration. */
export function newProjectRequest(fields: NewProjectFields): NewProjectRequest {
  const duration = Number(fields.duration);
  const exaggeration = Number(fields.terrainExaggeration);
  return {
    name: fields.name.trim(),
    path: fields.path,
    terrainEnabled: fields.terrainEnabled,
    terrainExaggeration: Number.isFinite(exaggeration) ? exaggeration : 1,
    baseDuration: Number.isFinite(duration) ? Math.max(1, duration) : 10,
  };
}

export function newProjectDialogModel(deps: NewProjectDialogDeps) {
  const now = deps.now ?? (() => new Date());
  const logError = deps.logError ?? ((context: string, error: unknown) => console.error(context, error));
  let fields: NewProjectFields = initialFields();
  let isOpen = false;
  let timer: ReturnType<typeof setTimeout> | undefined;
  let request = 0;
  /** The path call for the current name, from its start until its answer is taken. */
  let inFlight: Promise<boolean> | undefined;
  let creating = false;

  function initialFields(): NewProjectFields {
    const stored = deps.getTerrainExaggeration();
    return {
      name: newProjectDefaultName(now()),
      path: "",
      pathPicked: false,
      terrainEnabled: true,
      terrainExaggeration: String(stored || 1),
      duration: "10",
    };
  }

  function update(change: Partial<NewProjectFields>): void {
    fields = { ...fields, ...change };
    deps.onFields(fields);
  }

  const nameForPath = () => fields.name.trim() || newProjectDefaultName(now());

  function cancelPending(): void {
    if (timer !== undefined) clearTimeout(timer);
    timer = undefined;
    inFlight = undefined;
    request += 1; // an answer to an earlier call is dropped
  }

  /** Asks for the path of the current name; false when a newer change or a close overtook the answer. */
  function proposeDefaultPath(): Promise<boolean> {
    const mine = request;
    inFlight = (async () => {
      let path = "";
      try {
        const answer = await deps.commands.defaultProjectSavePath(nameForPath());
        path = typeof answer === "string" ? answer : "";
      } catch (error) {
        logError("Resolve default project path failed", error);
      }
      if (mine !== request || !isOpen || fields.pathPicked) return false;
      inFlight = undefined;
      update({ path });
      return true;
    })();
    return inFlight;
  }

  function scheduleDefaultPath(): void {
    cancelPending();
    if (!isOpen || fields.pathPicked) return;
    timer = setTimeout(() => {
      timer = undefined;
      void proposeDefaultPath();
    }, DEFAULT_PATH_DELAY_MS);
  }

  function submitFields(): void {
    cancelPending();
    deps.submit(newProjectRequest(fields));
  }

  return {
    fields: () => fields,
    /** Opening, and a change of the stored exaggeration while open, start every field afresh. */
    open(): void {
      isOpen = true;
      creating = false;
      fields = initialFields();
      deps.onFields(fields);
      scheduleDefaultPath();
    },
    close(): void {
      isOpen = false;
      cancelPending();
    },
    setName(name: string): void {
      update({ name });
      scheduleDefaultPath();
    },
    setTerrainEnabled(terrainEnabled: boolean): void {
      update({ terrainEnabled });
    },
    setTerrainExaggeration(terrainExaggeration: string): void {
      update({ terrainExaggeration });
    },
    setDuration(duration: string): void {
      update({ duration });
    },
    async choosePath(): Promise<void> {
      try {
        const path = await deps.commands.pickProjectSavePath(nameForPath());
        if (typeof path === "string" && path && isOpen) {
          cancelPending();
          update({ path, pathPicked: true });
        }
      } catch (error) {
        logError("Pick project save path failed", error);
      }
    },
    /**
     * False (and nothing sent) while the name or the path is empty. A name typed
     * within the path's delay first gets its own path, so the file is never named
     * after the name before it.
     */
    create(): boolean {
      if (creating || !canCreateProject(fields)) return false;
      if (fields.pathPicked || (timer === undefined && inFlight === undefined)) {
        submitFields();
        return true;
      }
      creating = true;
      // A delay still running is cut short: the path is asked for now.
      clearTimeout(timer);
      timer = undefined;
      void (inFlight ?? proposeDefaultPath()).then((current) => {
        creating = false;
        if (current && canCreateProject(fields)) submitFields();
      });
      return true;
    },
  };
}

export type NewProjectDialogModel = ReturnType<typeof newProjectDialogModel>;
