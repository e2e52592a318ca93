// What the project hub shows and does: the stored recent list at once, then the
// list merged with the default folder's scan; its buttons close the hub and
// hand the work to the project controller through window events.

import type { ProjectListEntry, KeyValueStorage } from "../../model/project/projectTypes";
import { listRecentProjects, loadRecentProjects, type RecentProjectEntry } from "./recentProjects";

export type HubLoadStatus = "idle" | "loading" | "error";

export interface HubView {
  entries: RecentProjectEntry[];
  status: HubLoadStatus;
}

export interface ProjectHubDeps {
  storage: KeyValueStorage;
  listProjectFiles(): Promise<ProjectListEntry[]>;
  /** Called with every new view of the hub. */
  onView(view: HubView): void;
  logError?: (context: string, error: unknown) => void;
}

export function projectHubModel(deps: ProjectHubDeps) {
  const logError = deps.logError ?? ((context: string, error: unknown) => console.error(context, error));
  // Each opening gets a new number; an answer for an older opening, or one that
  // arrives after the hub closed, is dropped.
  let opening = 0;
  let isOpen = false;

  return {
    async open(): Promise<void> {
      opening += 1;
      isOpen = true;
      const mine = opening;
      const stored = loadRecentProjects(deps.storage);
      deps.onView({ entries: stored, status: stored.length === 0 ? "loading" : "idle" });
      try {
        const entries = await listRecentProjects(deps.storage, deps.listProjectFiles, logError);
        if (isOpen && mine === opening) deps.onView({ entries, status: "idle" });
      } catch (error) {
        logError("Project hub list failed", error);
        if (isOpen && mine === opening) deps.onView({ entries: [], status: "error" });
      }
    },
    close(): void {
      isOpen = false;
    },
  };
}

/** What the hub shows in its list area, the first case that applies. */
export function hubListContent(view: HubView): "loading" | "error" | "cards" | "empty" {
  if (view.status === "loading" && view.entries.length === 0) return "loading";
  if (view.status === "error") return "error";
  return view.entries.length > 0 ? "cards" : "empty";
}

export const PROJECT_HUB_PANEL = "projectHubModal";
export const NEW_PROJECT_PANEL = "newProjectModal";

export interface HubActionDeps {
  setPanelOpen(name: string, open: boolean): void;
  dispatch(eventName: string, detail: unknown): void;
}

/** Every hub action first closes the hub. */
export function projectHubActions(deps: HubActionDeps) {
  const closeHub = () => deps.setPanelOpen(PROJECT_HUB_PANEL, false);
  return {
    close: closeHub,
    startCreating(): void {
      closeHub();
      deps.setPanelOpen(NEW_PROJECT_PANEL, true);
    },
    openRecent(path: string): void {
      closeHub();
      deps.dispatch("vistaroam:open-project-path", { path });
    },
    openLocal(): void {
      closeHub();
      deps.dispatch("vistaroam:open-project-picker", {});
    },
  };
}

/** Sends a window event the composition root listens to. */
export function dispatchWindowEvent(eventName: string, detail: unknown): void {
  window.dispatchEvent(new CustomEvent(eventName, { detail }));
}
