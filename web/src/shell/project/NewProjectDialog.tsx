// The new-project dialog: name, file location, duration and terrain of a new project.
import { useCallback, useEffect, useMemo, useState } from "react";
import { invokeCommand } from "../../bridge";
import { Icon } from "../../kit/icon";
import { useTranslate } from "../../kit/shell-context";
import { getStudioState, type StudioState } from "../../kit/store";
import { usePanelOpen, useStudioSelector } from "../../kit/studio-provider";
import { canCreateProject, newProjectDialogModel, type NewProjectFields } from "./newProjectDialogModel";
import { setPanelOpen } from "./panelCommands";
import { createProjectCommands, type ProjectCommands } from "../../model/project/projectCommands";
import { dispatchWindowEvent, NEW_PROJECT_PANEL, PROJECT_HUB_PANEL } from "./projectHubModel";
import "./projectDialogs.css";
import { DialogBackdrop } from "../../kit/dialog-backdrop";

const selectExaggeration = (state: StudioState) => state.preferences.terrainExaggeration;
const selectHasPath = (state: StudioState) => Boolean(state.project.path);

export interface NewProjectDialogProps {
  commands?: Pick<ProjectCommands, "defaultProjectSavePath" | "pickProjectSavePath">;
}

export function NewProjectDialog({ commands }: NewProjectDialogProps) {
  const t = useTranslate();
  const open = usePanelOpen(NEW_PROJECT_PANEL);
  const storedExaggeration = useStudioSelector(selectExaggeration);
  const hasPath = useStudioSelector(selectHasPath);
  const [fields, setFields] = useState<NewProjectFields | null>(null);
  const close = useCallback(() => setPanelOpen(NEW_PROJECT_PANEL, false), []);
  const model = useMemo(
    () =>
      newProjectDialogModel({
        commands: commands ?? createProjectCommands(invokeCommand),
        getTerrainExaggeration: () => selectExaggeration(getStudioState()),
        onFields: setFields,
        submit: (request) => {
          dispatchWindowEvent("vistaroam:create-new-project", request);
          setPanelOpen(PROJECT_HUB_PANEL, false);
          close();
        },
      }),
    [commands, close],
  );

  useEffect(() => {
    if (!open) return undefined;
    model.open();
    return () => model.close();
  }, [open, model, storedExaggeration]);

  const shown = fields ?? model.fields();
  return (
    <DialogBackdrop panel={NEW_PROJECT_PANEL} open={open}>
      <section className="new-project-dialog glass" role="dialog" aria-modal="true" aria-labelledby="newProjectTitle">
        <header className="project-hub-head">
          <h2 id="newProjectTitle">{t("newProjectTitle")}</h2>
          <button type="button" className="modal-close" title={t("close")} aria-label={t("close")} onClick={close}>
            <Icon name="window-close" />
          </button>
        </header>
        <form
          className="new-project-form"
          onSubmit={(event) => {
            event.preventDefault();
            model.create();
          }}
        >
          <p className="new-project-note">{t(hasPath ? "newProjectWillOpen" : "newProjectCreateHint")}</p>
          <label className="field">
            <span>{t("projectName")}</span>
            <input
              id="newProjectName"
              value={shown.name}
              placeholder={t("projectNamePlaceholder")}
              onChange={(event) => model.setName(event.target.value)}
            />
          </label>
          <div className="field">
            <span>{t("projectSaveLocation")}</span>
            <div className="new-project-path-row">
              <output id="newProjectPath" className={shown.path ? "" : "is-placeholder"} title={shown.path}>
                {shown.path || t("projectPathNotSelected")}
              </output>
              <button type="button" className="secondary compact" onClick={() => void model.choosePath()}>
                {t("choosePath")}
              </button>
            </div>
          </div>
          <div className="new-project-settings">
            <label className="field">
              <span>{t("duration")}</span>
              <span className="number-with-unit">
                <input
                  id="newProjectDuration"
                  type="number"
                  min={1}
                  max={3600}
                  step={1}
                  value={shown.duration}
                  onChange={(event) => model.setDuration(event.target.value)}
                />
                <span>s</span>
              </span>
            </label>
            <label className="switch-row">
              <span>{t("globalTerrain")}</span>
              <input
                id="newProjectTerrain"
                className="toggle-input"
                type="checkbox"
                checked={shown.terrainEnabled}
                onChange={(event) => model.setTerrainEnabled(event.target.checked)}
              />
              <span className="toggle-switch" aria-hidden="true" />
            </label>
            <label className="field">
              <span>{t("terrainExaggeration")}</span>
              <input
                id="newProjectTerrainExaggeration"
                type="number"
                min={0.1}
                max={10}
                step={0.1}
                disabled={!shown.terrainEnabled}
                value={shown.terrainExaggeration}
                onChange={(event) => model.setTerrainExaggeration(event.target.value)}
              />
            </label>
          </div>
          <p className="new-project-note">{t("projectCreationSettingsLocked")}</p>
          <footer className="new-project-footer">
            <button type="button" className="secondary" onClick={close}>
              {t("cancel")}
            </button>
            <button
              id="createProjectButton"
              type="button"
              className="primary"
              disabled={!canCreateProject(shown)}
              onClick={() => model.create()}
            >
              {t("createProject")}
            </button>
          </footer>
        </form>
      </section>
    </DialogBackdrop>
  );
}
