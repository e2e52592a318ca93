// The project header's state and the status text that goes with each state.

export type ProjectHeaderState = "ready" | "dirty" | "saving" | "saved" | "opening" | "error";

export const PROJECT_HEADER_STATUS_TEXT: Readonly<Record<ProjectHeaderState, string>> = {
  ready: "Ready",
  dirty: "Unsaved changes",
  saving: "Saving...",
  saved: "Auto saved",
  opening: "Opening...",
  error: "Project error",
};

export interface ProjectHeaderDeps {
  getProjectName(): string;
  setProjectHeaderState(state: ProjectHeaderState): void;
  setProjectName(name: string): void;
  setStatusText(text: string): void;
}

export function projectHeaderController(deps: ProjectHeaderDeps) {
  return {
    updateProjectHeader(state: ProjectHeaderState): void {
      deps.setProjectName(deps.getProjectName());
      deps.setProjectHeaderState(state);
      deps.setStatusText(PROJECT_HEADER_STATUS_TEXT[state]);
    },
    setStatus(text: string): void {
      deps.setStatusText(text);
    },
  };
}

export type ProjectHeaderController = ReturnType<typeof projectHeaderController>;
