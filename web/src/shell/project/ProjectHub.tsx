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
import "./projectDialogs.css";
import { DialogBackdrop } from "../../kit/dialog-backdrop";

export interface ProjectHubProps {
  storage?: KeyValueStorage;
  listProjectFiles?: () => Promise<ProjectListEntry[]>;
}

function ProjectCard({ entry, onOpen }: { entry: RecentProjectEntry; onOpen: (path: string) => void }) {
  return (
    <button type="button" className="project-card" title={entry.path} onClick={() => onOpen(entry.path)}>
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

export function ProjectHub({ storage, listProjectFiles }: ProjectHubProps) {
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
  const actions = useMemo(() => projectHubActions({ setPanelOpen, dispatch: dispatchWindowEvent }), []);

  useEffect(() => {
    if (!open) return undefined;
    // For the cold-start benchmarks: when the hub first shows.
    if (performance.getEntriesByName("vistaroam:hub-open").length === 0) performance.mark("vistaroam:hub-open");
    void model.open();
    return () => model.close();
  }, [open, model]);

  const content = hubListContent(view);
  return (
    <DialogBackdrop panel={PROJECT_HUB_PANEL} open={open}>
      <section className="project-hub glass" role="dialog" aria-modal="true" aria-labelledby="projectHubTitle">
        <header className="project-hub-head">
          <div>
            <h2 id="projectHubTitle">Vistaroam</h2>
            <p>{t("projectHubSubtitle")}</p>
          </div>
          <button type="button" className="modal-close" title={t("close")} aria-label={t("close")} onClick={actions.close}>
            <Icon name="window-close" />
          </button>
        </header>
        <button type="button" className="project-hub-create" onClick={actions.startCreating}>
          <Icon name="new-file" />
          <span>{t("startCreating")}</span>
        </button>
        <div className="project-hub-toolbar">
          <h3>{t("recentProjects")}</h3>
          <button type="button" className="secondary compact" onClick={actions.openLocal}>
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
                <ProjectCard key={entry.path} entry={entry} onOpen={actions.openRecent} />
              ))}
            </div>
          )}
        </div>
      </section>
    </DialogBackdrop>
  );
}
