// The window events through which the hub, the dialogs and the menu reach the
// project controller. The composition root registers them once.

import type { NewProjectRequest, ProjectController } from "./projectController";
import { PROJECT_HUB_PANEL } from "./projectHubModel";
import { PROJECT_EVENTS } from "../../kit/projectEvents";

interface OpenDetail {
  path?: unknown;
  onSettled?: unknown;
}

export interface ProjectEventDeps {
  controller: Pick<ProjectController, "createNewProject" | "saveProjectAs" | "closeProject" | "openProject" | "openProjectPicker">;
  setPanelOpen(name: string, open: boolean): void;
  target?: Pick<EventTarget, "addEventListener" | "removeEventListener">;
}

/** Adds the listeners; the returned function removes them. */
export function registerProjectWindowEvents(deps: ProjectEventDeps): () => void {
  const target = deps.target ?? window;
  const detailOf = (event: Event) => ((event as CustomEvent).detail ?? {}) as OpenDetail;
  const settle = (detail: OpenDetail) => (opened: boolean) => {
    if (opened) deps.setPanelOpen(PROJECT_HUB_PANEL, false);
    if (typeof detail.onSettled === "function") detail.onSettled(opened);
  };
  const listeners: Record<string, (event: Event) => void> = {
    [PROJECT_EVENTS.createNewProject]: (event) =>
      void deps.controller.createNewProject((event as CustomEvent<NewProjectRequest | undefined>).detail),
    [PROJECT_EVENTS.saveProjectAs]: (event) => {
      const { onSettled } = detailOf(event);
      const settled = () => {
        if (typeof onSettled === "function") onSettled();
      };
      void deps.controller.saveProjectAs().then(settled, settled);
    },
    [PROJECT_EVENTS.closeProject]: () =>
      void deps.controller.closeProject().then((closed) => {
        if (closed) deps.setPanelOpen(PROJECT_HUB_PANEL, true);
      }),
    [PROJECT_EVENTS.openProjectPath]: (event) => {
      const detail = detailOf(event);
      if (typeof detail.path !== "string" || !detail.path) return;
      void deps.controller.openProject(detail.path).then(settle(detail));
    },
    [PROJECT_EVENTS.openProjectPicker]: (event) => void deps.controller.openProjectPicker().then(settle(detailOf(event))),
  };
  for (const [name, listener] of Object.entries(listeners)) target.addEventListener(name, listener);
  return () => {
    for (const [name, listener] of Object.entries(listeners)) target.removeEventListener(name, listener);
  };
}
