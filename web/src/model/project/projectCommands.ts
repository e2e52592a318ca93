// Calls of the back end's project commands, typed. The command client is passed
// in so that the callers can be tested against fakes.

import type { ProjectDocument, ProjectFile, ProjectListEntry } from "./projectTypes";

export type InvokeCommand = (name: string, args?: Record<string, unknown>) => Promise<unknown>;

export interface ProjectCommands {
  saveProjectFile(request: { path: string; name: string; document: ProjectDocument }): Promise<ProjectFile>;
  /** Null when the user closes the save dialog without choosing. */
  saveProjectFileAs(request: { name: string; document: ProjectDocument }): Promise<ProjectFile | null>;
  openProjectFile(path: string): Promise<ProjectFile>;
  /** Null when the user closes the open dialog without choosing. */
  pickProjectFile(): Promise<ProjectFile | null>;
  pickProjectSavePath(name: string): Promise<string | null>;
  defaultProjectSavePath(name: string): Promise<string>;
  listProjectFiles(): Promise<ProjectListEntry[]>;
}

export function createProjectCommands(invoke: InvokeCommand): ProjectCommands {
  const call = <T>(name: string, args?: Record<string, unknown>) => invoke(name, args) as Promise<T>;
  return {
    saveProjectFile: (request) => call("save_project_file", { request }),
    saveProjectFileAs: (request) => call("save_project_file_as", { request }),
    openProjectFile: (path) => call("open_project_file", { path }),
    pickProjectFile: () => call("pick_project_file"),
    pickProjectSavePath: (name) => call("pick_project_save_path", { name }),
    defaultProjectSavePath: (name) => call("default_project_save_path", { name }),
    listProjectFiles: () => call("list_project_files"),
  };
}
