// The window events through which the hub, the dialogs, the menu and other
// subsystems ask the project controller to create, open, save or close.

export const PROJECT_EVENTS = {
  createNewProject: "vistaroam:create-new-project",
  saveProjectAs: "vistaroam:save-project-as",
  closeProject: "vistaroam:close-project",
  openProjectPath: "vistaroam:open-project-path",
  openProjectPicker: "vistaroam:open-project-picker",
} as const;
