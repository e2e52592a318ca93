// The project hub: start creating, open a local project, or pick a recent one.
import { useEffect, useMemo, useState } from "react";
import { invokeCommand } from "../../bridge";
import { Icon } from "../../kit/icon";
import { useTranslate } from "../../kit/shell-context";
import { usePanelOpen } from "../../kit/studio-provider";
import { setPanelOpen } from "./panelCommands";
import { createProjectCommands } from "../../model/project/projectCommands";
import {
  dispatchWindowEvent,
  hubListContent,
  PROJECT_HUB_PANEL,
  projectHubActions,
  projectHubModel,
  type HubView,
} from "./projectHubModel";
import type { KeyValueStorage, ProjectListEntry } from "../../model/project/projectTypes";
import { projectCardDate, projectDisplayName, type RecentProjectEntry } from "./recentProjects";
import type { StudioReadiness } from "../composition/studioReadiness";
import "./projectDialogs.css";
import { DialogBackdrop } from "../../kit/dialog-backdrop";

export interface ProjectHubProps {
  storage?: KeyValueStorage;
  listProjectFiles?: () => Promise<ProjectListEntry[]>;
  /** What a choice waits for before it runs; without it a choice runs at once. */
  readiness?: StudioReadiness;
}

function ProjectCard({ entry, onOpen, disabled }: { entry: RecentProjectEntry; onOpen: (path: string) => void; disabled: boolean }) {
  return (
    <button type="button" className="project-card" title={entry.path} onClick={() => onOpen(entry.path)} disabled={disabled}>
      <span className="project-card-thumb">
        {entry.thumbnailDataUrl ? (
          <img src={entry.thumbnailDataUrl} alt="" loading="lazy" />
        ) : (
          <Icon name="target-globe" />
        )}
      </span>
      <strong className="project-card-name">{projectDisplayName(entry.fileName)}</strong>
      <small className="project-card-date">{projectCardDate(entry.modified)}</small>
    </button>
  );
}

export function ProjectHub({ storage, listProjectFiles, readiness }: ProjectHubProps) {
  const t = useTranslate();
  const open = usePanelOpen(PROJECT_HUB_PANEL);
  const [view, setView] = useState<HubView>({ entries: [], status: "idle" });
  const model = useMemo(
    () =>
      projectHubModel({
        storage: storage ?? localStorage,
        listProjectFiles: listProjectFiles ?? createProjectCommands(invokeCommand).listProjectFiles,
        onView: setView,
      }),
    [storage, listProjectFiles],
  );
  // A choice made while the globe still loads waits for it; the hub says so.
  const [waiting, setWaiting] = useState(false);
  const actions = useMemo(
    () => projectHubActions({ setPanelOpen, dispatch: dispatchWindowEvent, ...(readiness ? { readiness } : {}), onWaiting: setWaiting }),
    [readiness],
  );

  useEffect(() => {
    if (!open) return undefined;
    void model.open();
    return () => model.close();
  }, [open, model]);

  const content = hubListContent(view);
  return (
    <DialogBackdrop panel={PROJECT_HUB_PANEL} open={open}>
      <section
        className={`project-hub glass${waiting ? " is-opening" : ""}`}
        role="dialog"
        aria-modal="true"
        aria-labelledby="projectHubTitle"
        aria-busy={waiting}
      >
        <header className="project-hub-head">
          <div>
            <h2 id="projectHubTitle">Vistaroam</h2>
            <p>{t("projectHubSubtitle")}</p>
          </div>
          <button type="button" className="modal-close" title={t("close")} aria-label={t("close")} onClick={actions.close} disabled={waiting}>
            <Icon name="window-close" />
          </button>
        </header>
        {waiting && (
          <p className="project-hub-opening" role="status">
            {t("openingProject")}
          </p>
        )}
        <button type="button" className="project-hub-create" onClick={actions.startCreating} disabled={waiting}>
          <Icon name="new-file" />
          <span>{t("startCreating")}</span>
        </button>
        <div className="project-hub-toolbar">
          <h3>{t("recentProjects")}</h3>
          <button type="button" className="secondary compact" onClick={actions.openLocal} disabled={waiting}>
            <Icon name="folder-open" />
            <span>{t("openLocalProject")}</span>
          </button>
        </div>
        <div className={`project-hub-list${content === "cards" ? "" : " is-message"}`}>
          {content === "loading" && <p className="project-hub-message">{t("loadingRecentProjects")}</p>}
          {content === "error" && <p className="project-hub-message">{t("cannotLoadProjects")}</p>}
          {content === "empty" && <p className="project-hub-message">{t("noRecentProjects")}</p>}
          {content === "cards" && (
            <div className="project-card-grid">
              {view.entries.map((entry) => (
                <ProjectCard key={entry.path} entry={entry} onOpen={actions.openRecent} disabled={waiting} />
              ))}
            </div>
          )}
        </div>
      </section>
    </DialogBackdrop>
  );
}
