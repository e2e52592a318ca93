import { describe, expect, it, vi } from "vitest";
import { registerProjectWindowEvents } from "./projectWindowEvents";

function setup(results: { open?: boolean; close?: boolean } = {}) {
  const target = new EventTarget();
  const panels: [string, boolean][] = [];
  const controller = {
    createNewProject: vi.fn(async () => undefined),
    saveProjectAs: vi.fn(async () => undefined),
    closeProject: vi.fn(async () => results.close ?? true),
    openProject: vi.fn(async (_path: string) => results.open ?? true),
    openProjectPicker: vi.fn(async () => results.open ?? true),
  };
  const remove = registerProjectWindowEvents({ controller, setPanelOpen: (name, open) => void panels.push([name, open]), target });
  const send = async (name: string, detail?: unknown) => {
    target.dispatchEvent(new CustomEvent(name, { detail }));
    await new Promise((resolve) => setTimeout(resolve, 0));
  };
  return { controller, panels, send, remove };
}

describe("project window events", () => {
  it("opens a path, closes the hub when it opened and reports the result", async () => {
    const { controller, panels, send } = setup();
    const onSettled = vi.fn();
    await send("vistaroam:open-project-path", { path: "/p/A.skyloom", onSettled });
    expect(controller.openProject).toHaveBeenCalledWith("/p/A.skyloom");
    expect(panels).toEqual([["projectHubModal", false]]);
    expect(onSettled).toHaveBeenCalledWith(true);
  });

  it("ignores an open event without a path and keeps the hub after a failed open", async () => {
    const { controller, panels, send } = setup({ open: false });
    const onSettled = vi.fn();
    await send("vistaroam:open-project-path", { onSettled });
    expect(controller.openProject).not.toHaveBeenCalled();
    expect(onSettled).not.toHaveBeenCalled();
    await send("vistaroam:open-project-picker", { onSettled });
    expect(panels).toEqual([]);
    expect(onSettled).toHaveBeenCalledWith(false);
  });

  it.each([
    [true, [["projectHubModal", true]]],
    [false, []],
  ])("reopens the hub after a close only when the project closed (%s)", async (closed, expected) => {
    const { panels, send } = setup({ close: closed });
    await send("vistaroam:close-project");
    expect(panels).toEqual(expected);
  });

  it("tells the sender of a Save As when the save is over, also after a failure", async () => {
    const { controller, send } = setup();
    const onSettled = vi.fn();
    await send("vistaroam:save-project-as", { onSettled });
    controller.saveProjectAs.mockRejectedValueOnce(new Error("disk gone"));
    await send("vistaroam:save-project-as", { onSettled });
    expect(onSettled).toHaveBeenCalledTimes(2);
  });

  it("hands the new-project request over and stops listening when removed", async () => {
    const { controller, send, remove } = setup();
    await send("vistaroam:create-new-project", { name: "N", path: "/p/N.skyloom" });
    expect(controller.createNewProject).toHaveBeenCalledWith({ name: "N", path: "/p/N.skyloom" });
    remove();
    await send("vistaroam:save-project-as");
    expect(controller.saveProjectAs).not.toHaveBeenCalled();
  });
});
