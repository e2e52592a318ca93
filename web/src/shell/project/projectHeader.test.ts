import { describe, expect, it } from "vitest";
import { projectHeaderController, type ProjectHeaderState } from "./projectHeader";
import { runtimeState } from "./runtimeState";

describe("project header", () => {
  it.each<[ProjectHeaderState, string]>([
    ["ready", "Ready"],
    ["dirty", "Unsaved changes"],
    ["saving", "Saving..."],
    ["saved", "Auto saved"],
    ["opening", "Opening..."],
    ["error", "Project error"],
  ])("shows %s with the status %s and the current project name", (state, text) => {
    const calls: string[][] = [];
    const header = projectHeaderController({
      getProjectName: () => "Alps",
      setProjectName: (name) => void calls.push(["name", name]),
      setProjectHeaderState: (next) => void calls.push(["state", next]),
      setStatusText: (status) => void calls.push(["status", status]),
    });
    header.updateProjectHeader(state);
    expect(calls).toEqual([
      ["name", "Alps"],
      ["state", state],
      ["status", text],
    ]);
  });

  it("starts the runtime record with its defaults and takes overrides", () => {
    expect(runtimeState()).toEqual({ activeCanvasAspectId: "16:9", exporting: false, pendingGlobeTileLoads: 0, previewing: false, timelineZoom: 1 });
    expect(runtimeState({ timelineZoom: 2 }).timelineZoom).toBe(2);
  });
});
