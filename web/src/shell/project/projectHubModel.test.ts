import { describe, expect, it, vi } from "vitest";
import { dispatchWindowEvent, hubListContent, projectHubActions, projectHubModel, type HubView } from "./projectHubModel";
import type { ProjectListEntry } from "../../model/project/projectTypes";
import { RECENT_PROJECTS_KEY } from "./recentProjects";
import { memoryStorage } from "../../model/project/testStorage";

const entry = (path: string, modified: number): ProjectListEntry => ({ path, fileName: `${path}.skyloom`, modified });

function hub(stored: ProjectListEntry[]) {
  const views: HubView[] = [];
  const scans: { resolve: (list: ProjectListEntry[]) => void }[] = [];
  const model = projectHubModel({
    storage: memoryStorage({ [RECENT_PROJECTS_KEY]: JSON.stringify(stored) }),
    listProjectFiles: () => new Promise((resolve) => scans.push({ resolve })),
    onView: (view) => void views.push(view),
  });
  return { model, views, scans };
}

describe("the project hub", () => {
  it("says it is loading while an empty stored list waits for the scan", async () => {
    const { model, views, scans } = hub([]);
    const opened = model.open();
    expect(hubListContent(views[0])).toBe("loading");
    scans[0].resolve([entry("/p/scan", 5)]);
    await opened;
    expect(views[1]).toEqual({ entries: [entry("/p/scan", 5)], status: "idle" });
    expect(hubListContent(views[1])).toBe("cards");
  });

  it("shows stored cards at once and drops a scan answer that comes after it closed or reopened", async () => {
    const { model, views, scans } = hub([entry("/p/a", 1)]);
    const first = model.open();
    expect(views[0]).toEqual({ entries: [entry("/p/a", 1)], status: "idle" });
    const second = model.open();
    scans[0].resolve([entry("/p/stale", 9)]);
    await first;
    expect(views).toHaveLength(2);
    model.close();
    scans[1].resolve([entry("/p/late", 9)]);
    await second;
    expect(views).toHaveLength(2);
  });

  it.each<[HubView, string]>([
    [{ entries: [], status: "idle" }, "empty"],
    [{ entries: [], status: "error" }, "error"],
    [{ entries: [entry("/p/a", 1)], status: "loading" }, "cards"],
  ])("shows %j as %s", (view, content) => {
    expect(hubListContent(view)).toBe(content);
  });

  it("closes itself before each action and hands the work on through window events", () => {
    const calls: unknown[][] = [];
    const actions = projectHubActions({
      setPanelOpen: (name, open) => void calls.push(["panel", name, open]),
      dispatch: (name, detail) => void calls.push(["event", name, detail]),
    });
    actions.openRecent("/p/a.skyloom");
    actions.openLocal();
    actions.startCreating();
    expect(calls).toEqual([
      ["panel", "projectHubModal", false],
      ["event", "vistaroam:open-project-path", { path: "/p/a.skyloom" }],
      ["panel", "projectHubModal", false],
      ["event", "vistaroam:open-project-picker", {}],
      ["panel", "projectHubModal", false],
      ["panel", "newProjectModal", true],
    ]);
  });

  it("sends window events that reach listeners", () => {
    const listener = vi.fn();
    window.addEventListener("vistaroam:open-project-path", listener);
    projectHubActions({ setPanelOpen: () => undefined, dispatch: dispatchWindowEvent }).openRecent("/x");
    window.removeEventListener("vistaroam:open-project-path", listener);
    expect(listener.mock.calls[0][0].detail).toEqual({ path: "/x" });
  });
});
