import { act, type ReactNode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { getStudioState, studioActions } from "../../kit/store";
import { getStudioCommands, registerStudioCommands, type StudioCommands } from "../../kit/studio-commands";
import { NewProjectDialog } from "./NewProjectDialog";
import { ProjectHub } from "./ProjectHub";
import { RECENT_PROJECTS_KEY } from "./recentProjects";
import { renderInShell, typeInto } from "./renderInShell";
import { memoryStorage } from "../../model/project/testStorage";

const cleanups: Array<() => void> = [];
const original = getStudioCommands();

async function render(element: ReactNode): Promise<HTMLElement> {
  const { host, cleanup } = await renderInShell(element);
  cleanups.push(cleanup);
  return host;
}

/** Window events of the project controller, as the composition root would receive them. */
function recordEvents(...names: string[]) {
  const seen: [string, unknown][] = [];
  for (const name of names) {
    const listener = (event: Event) => seen.push([name, (event as CustomEvent).detail]);
    window.addEventListener(name, listener);
    cleanups.push(() => window.removeEventListener(name, listener));
  }
  return seen;
}


beforeEach(() => {
  registerStudioCommands({
    ...original,
    openPanel: (name: string) => studioActions.setPanelOpen(name, true),
    closePanel: (name: string) => studioActions.setPanelOpen(name, false),
  } as StudioCommands);
  act(() => {
    studioActions.setPreferences({ language: "en", terrainExaggeration: 1 });
    studioActions.setProjectPath(null);
  });
});
afterEach(() => {
  while (cleanups.length) cleanups.pop()!();
  registerStudioCommands(original);
  vi.useRealTimers();
  act(() => {
    for (const name of Object.keys(getStudioState().ui.openPanels)) studioActions.setPanelOpen(name, false);
  });
});

describe("project hub", () => {
  it("shows the stored cards at once, then the scan, and opens a card through the controller's event", async () => {
    const storage = memoryStorage({
      [RECENT_PROJECTS_KEY]: JSON.stringify([{ path: "/p/Alps.skyloom", fileName: "Alps.skyloom", modified: 0 }]),
    });
    let answer!: (entries: unknown[]) => void;
    const scan = () => new Promise<never[]>((resolve) => (answer = resolve as (entries: unknown[]) => void));
    const host = await render(<ProjectHub storage={storage} listProjectFiles={scan} />);
    const events = recordEvents("vistaroam:open-project-path");
    act(() => studioActions.setPanelOpen("projectHubModal", true));
    const hub = host.querySelector("#projectHubModal")!;
    expect(hub.className).toBe("modal-backdrop open");
    expect([...hub.querySelectorAll(".project-card-name")].map((n) => n.textContent)).toEqual(["Alps"]);
    expect(hub.querySelector(".project-card-date")!.textContent).toBe("");

    await act(async () => answer([{ path: "/p/Scan.SKYLOOM", fileName: "Scan.SKYLOOM", modified: 1_780_000_000 }]));
    const cards = [...hub.querySelectorAll<HTMLButtonElement>(".project-card")];
    expect(cards.map((card) => card.title)).toEqual(["/p/Scan.SKYLOOM", "/p/Alps.skyloom"]);
    expect(cards[0].querySelector(".project-card-name")!.textContent).toBe("Scan");

    act(() => cards[1].click());
    expect(events).toEqual([["vistaroam:open-project-path", { path: "/p/Alps.skyloom" }]]);
    expect(hub.className).toBe("modal-backdrop");
    expect(hub.getAttribute("aria-hidden")).toBe("true");
  });

  it("says it is loading until the first scan answers when nothing is stored", async () => {
    const host = await render(<ProjectHub storage={memoryStorage()} listProjectFiles={() => new Promise(() => undefined)} />);
    act(() => studioActions.setPanelOpen("projectHubModal", true));
    expect(host.querySelector(".project-hub-message")!.textContent).toBe("Loading recent projects...");
  });
});

describe("new-project dialog", () => {
  it("proposes a path, keeps Create disabled without a name and sends the request", async () => {
    vi.useFakeTimers();
    const commands = {
      defaultProjectSavePath: vi.fn(async (name: string) => `/home/u/projects/${name}.skyloom`),
      pickProjectSavePath: vi.fn(async () => null),
    };
    const host = await render(<NewProjectDialog commands={commands} />);
    const events = recordEvents("vistaroam:create-new-project");
    act(() => {
      studioActions.setPanelOpen("projectHubModal", true);
      studioActions.setPanelOpen("newProjectModal", true);
    });
    const create = host.querySelector<HTMLButtonElement>("#createProjectButton")!;
    expect(host.querySelector("#newProjectPath")!.textContent).toBe("Choose an .skyloom file path");
    expect(create.disabled).toBe(true);

    await act(async () => vi.advanceTimersByTimeAsync(160));
    expect(host.querySelector("#newProjectPath")!.textContent).toMatch(/^\/home\/u\/projects\/Earth Project \d\d-\d\d\.skyloom$/);
    expect(create.disabled).toBe(false);

    act(() => typeInto(host.querySelector<HTMLInputElement>("#newProjectName")!, "   "));
    expect(create.disabled).toBe(true);
    act(() => typeInto(host.querySelector<HTMLInputElement>("#newProjectName")!, " Alps "));
    act(() => host.querySelector<HTMLInputElement>("#newProjectTerrain")!.click());
    expect(host.querySelector<HTMLInputElement>("#newProjectTerrainExaggeration")!.disabled).toBe(true);
    act(() => typeInto(host.querySelector<HTMLInputElement>("#newProjectDuration")!, "0"));
    await act(async () => vi.advanceTimersByTimeAsync(160));
    act(() => create.click());

    expect(events).toEqual([
      [
        "vistaroam:create-new-project",
        { name: "Alps", path: "/home/u/projects/Alps.skyloom", terrainEnabled: false, terrainExaggeration: 1, baseDuration: 1 },
      ],
    ]);
    expect(getStudioState().ui.openPanels).toMatchObject({ newProjectModal: false, projectHubModal: false });
  });
});
