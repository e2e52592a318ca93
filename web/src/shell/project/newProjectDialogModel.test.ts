import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { newProjectDialogModel, newProjectRequest, type NewProjectFields } from "./newProjectDialogModel";
import type { NewProjectRequest } from "./projectController";

function dialog(storedExaggeration?: number) {
  const submitted: NewProjectRequest[] = [];
  const commands = {
    defaultProjectSavePath: vi.fn(async (name: string) => `/home/u/Vistaroam/projects/${name}.skyloom`),
    pickProjectSavePath: vi.fn(async (_name: string): Promise<string | null> => "/picked/Chosen.skyloom"),
  };
  const logError = vi.fn();
  const model = newProjectDialogModel({
    commands,
    getTerrainExaggeration: () => storedExaggeration,
    onFields: () => undefined,
    submit: (request) => void submitted.push(request),
    now: () => new Date(2026, 7, 9),
    logError,
  });
  return { model, commands, submitted, logError };
}

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe("the new-project dialog", () => {
  it("starts from the default name and the stored exaggeration, and proposes a path 160 ms after opening", async () => {
    const { model, commands } = dialog(2.5);
    model.open();
    expect(model.fields()).toMatchObject({ name: "Earth Project 08-09", path: "", terrainExaggeration: "2.5", duration: "10" });
    await vi.advanceTimersByTimeAsync(159);
    expect(commands.defaultProjectSavePath).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(model.fields().path).toBe("/home/u/Vistaroam/projects/Earth Project 08-09.skyloom");
  });

  it("makes one path call for quick typing, with the trimmed name or the default name", async () => {
    const { model, commands } = dialog(0);
    model.open();
    expect(model.fields().terrainExaggeration).toBe("1");
    for (const name of ["A", "Al", " Alps "]) {
      model.setName(name);
      await vi.advanceTimersByTimeAsync(100);
    }
    await vi.advanceTimersByTimeAsync(60);
    expect(commands.defaultProjectSavePath.mock.calls).toEqual([["Alps"]]);
    model.setName("   ");
    await vi.advanceTimersByTimeAsync(160);
    expect(commands.defaultProjectSavePath).toHaveBeenLastCalledWith("Earth Project 08-09");
  });

  it("drops the answer to an older call", async () => {
    const { model, commands } = dialog();
    let answerOld!: (path: string) => void;
    commands.defaultProjectSavePath.mockImplementationOnce(() => new Promise((resolve) => (answerOld = resolve)));
    model.open();
    await vi.advanceTimersByTimeAsync(160);
    model.setName("Newer");
    await vi.advanceTimersByTimeAsync(160);
    answerOld("/old.skyloom");
    await vi.advanceTimersByTimeAsync(0);
    expect(model.fields().path).toBe("/home/u/Vistaroam/projects/Newer.skyloom");
  });

  it("keeps a path chosen in the save dialog while the name changes", async () => {
    const { model, commands } = dialog();
    model.open();
    await model.choosePath();
    model.setName("Renamed");
    await vi.advanceTimersByTimeAsync(1000);
    expect(model.fields()).toMatchObject({ path: "/picked/Chosen.skyloom", pathPicked: true });
    expect(commands.defaultProjectSavePath).not.toHaveBeenCalled();
    commands.pickProjectSavePath.mockResolvedValueOnce(null);
    await model.choosePath();
    expect(model.fields().path).toBe("/picked/Chosen.skyloom");
  });

  it("empties the path when it cannot be proposed, and only logs a failing save dialog", async () => {
    const { model, commands, logError } = dialog();
    commands.defaultProjectSavePath.mockRejectedValueOnce("no home folder");
    commands.pickProjectSavePath.mockRejectedValueOnce("zenity missing");
    model.open();
    await vi.advanceTimersByTimeAsync(160);
    await model.choosePath();
    expect(model.fields().path).toBe("");
    expect(logError.mock.calls.map(([context]) => context)).toEqual([
      "Resolve default project path failed",
      "Pick project save path failed",
    ]);
    expect(model.create()).toBe(false);
  });

  it("creates only with a name and a path, sending the request once", async () => {
    const { model, submitted } = dialog();
    model.open();
    model.setName("  ");
    await vi.advanceTimersByTimeAsync(160);
    expect(model.create()).toBe(false);
    model.setName(" Alps ");
    model.setTerrainEnabled(false);
    await vi.advanceTimersByTimeAsync(160);
    expect(model.create()).toBe(true);
    expect(submitted).toEqual([
      {
        name: "Alps",
        path: "/home/u/Vistaroam/projects/Alps.skyloom",
        terrainEnabled: false,
        terrainExaggeration: 1,
        baseDuration: 10,
      },
    ]);
  });

  it("creates a name typed within the path's delay under that name's own path, once", async () => {
    const { model, commands, submitted } = dialog();
    model.open();
    await vi.advanceTimersByTimeAsync(160);
    model.setName("Lake District");
    expect(model.create()).toBe(true);
    expect(model.create()).toBe(false);
    expect(submitted).toEqual([]);
    await vi.advanceTimersByTimeAsync(0);
    expect(submitted.map((r) => [r.name, r.path])).toEqual([
      ["Lake District", "/home/u/Vistaroam/projects/Lake District.skyloom"],
    ]);
    await vi.advanceTimersByTimeAsync(1000);
    expect(commands.defaultProjectSavePath.mock.calls).toEqual([["Earth Project 08-09"], ["Lake District"]]);
    expect(submitted).toHaveLength(1);
  });

  it("sends nothing when the name changes or the proposal fails while a create waits for its path", async () => {
    const { model, commands, submitted } = dialog();
    model.open();
    await vi.advanceTimersByTimeAsync(160);
    let answer!: (path: string) => void;
    commands.defaultProjectSavePath.mockImplementationOnce(() => new Promise((resolve) => (answer = resolve)));
    model.setName("First");
    model.create();
    model.setName("Second");
    answer("/home/u/Vistaroam/projects/First.skyloom");
    await vi.advanceTimersByTimeAsync(160);
    expect(submitted).toEqual([]);
    expect(model.fields().path).toBe("/home/u/Vistaroam/projects/Second.skyloom");

    commands.defaultProjectSavePath.mockRejectedValueOnce("no home folder");
    model.setName("Third");
    expect(model.create()).toBe(true);
    await vi.advanceTimersByTimeAsync(0);
    expect(submitted).toEqual([]);
    expect(model.fields().path).toBe("");
  });

  it.each([
    ["0", 1],
    ["", 1],
    ["5000", 5000],
    ["abc", 10],
  ])("turns the duration %j into %i seconds", (duration, seconds) => {
    const fields: NewProjectFields = {
      name: "N",
      path: "/p",
      pathPicked: false,
      terrainEnabled: true,
      terrainExaggeration: "x",
      duration,
    };
    expect(newProjectRequest(fields)).toMatchObject({ baseDuration: seconds, terrainExaggeration: 1 });
  });
});
