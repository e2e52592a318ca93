import { describe, expect, it, vi } from "vitest";
import {
  listRecentProjects,
  loadRecentProjects,
  mergeProjectEntries,
  newProjectDefaultName,
  projectCardDate,
  projectDisplayName,
  RECENT_PROJECTS_KEY,
  rememberRecentProject,
  type RecentProjectEntry,
} from "./recentProjects";
import { memoryStorage } from "../../model/project/testStorage";

const entry = (path: string, modified: number, thumbnailDataUrl?: string): RecentProjectEntry => ({
  path,
  fileName: path.slice(path.lastIndexOf("/") + 1),
  modified,
  ...(thumbnailDataUrl ? { thumbnailDataUrl } : {}),
});

const stored = (entries: unknown) => memoryStorage({ [RECENT_PROJECTS_KEY]: JSON.stringify(entries) });

describe("reading the stored list", () => {
  it.each([
    ["no key", memoryStorage(), []],
    ["bad JSON", memoryStorage({ [RECENT_PROJECTS_KEY]: "[{" }), []],
    ["an object", stored({ path: "/a" }), []],
  ])("gives an empty list for %s", (_case, storage, expected) => {
    expect(loadRecentProjects(storage)).toEqual(expected);
  });

  it("drops entries without path or file name and reads a bad time as 0", () => {
    const storage = stored([
      { path: "/p/A.skyloom", fileName: "A.skyloom", modified: "soon", thumbnailDataUrl: "data:a", extra: 1 },
      { path: "/p/B.skyloom" },
      { fileName: "C.skyloom", modified: 3 },
      null,
      { path: "/p/D.skyloom", fileName: "D.skyloom", modified: "17" },
    ]);
    expect(loadRecentProjects(storage)).toEqual([
      { path: "/p/A.skyloom", fileName: "A.skyloom", modified: 0, thumbnailDataUrl: "data:a" },
      { path: "/p/D.skyloom", fileName: "D.skyloom", modified: 17 },
    ]);
  });
});

describe("merging entries", () => {
  it("merges one project into one entry with the later time and the newer thumbnail, or the older one", () => {
    const older = [entry("/w/Alps.skyloom", 500, "data:old"), entry("/w/Coast.skyloom", 100, "data:coast")];
    const newer = [entry("/w/Alps.skyloom", 300, "data:new"), entry("/w/Coast.skyloom", 200)];
    expect(mergeProjectEntries(newer, older)).toEqual([
      entry("/w/Alps.skyloom", 500, "data:new"),
      entry("/w/Coast.skyloom", 200, "data:coast"),
    ]);
  });

  it("keeps files whose paths differ only in letter case apart", () => {
    const merged = mergeProjectEntries([entry("/w/Alps.skyloom", 2)], [entry("/w/alps.skyloom", 1)]);
    expect(merged.map((e) => e.path)).toEqual(["/w/Alps.skyloom", "/w/alps.skyloom"]);
  });

  it("sorts newest first and keeps first-seen order for equal times", () => {
    const merged = mergeProjectEntries([entry("/c", 5), entry("/a", 9)], [entry("/b", 5), entry("/d", 1)]);
    expect(merged.map((e) => e.path)).toEqual(["/a", "/b", "/c", "/d"]);
  });

  it("keeps the 60 newest when a project is remembered", () => {
    const storage = stored(Array.from({ length: 60 }, (_, i) => entry(`/p/${i}.skyloom`, 1000 - i)));
    rememberRecentProject(storage, entry("/p/new.skyloom", 2000));
    const list = loadRecentProjects(storage);
    expect(list).toHaveLength(60);
    expect(list[0].path).toBe("/p/new.skyloom");
    expect(list.some((e) => e.path === "/p/59.skyloom")).toBe(false);
  });
});

describe("the hub's list", () => {
  it("shows files of the scan that were never opened here, merged over the stored list", async () => {
    const storage = stored([entry("/p/A.skyloom", 50, "data:a")]);
    const list = await listRecentProjects(storage, async () => [entry("/p/A.skyloom", 40), entry("/p/Scan.skyloom", 90)]);
    expect(list).toEqual([entry("/p/Scan.skyloom", 90), entry("/p/A.skyloom", 50, "data:a")]);
    expect(loadRecentProjects(storage)).toHaveLength(1);
  });

  it("shows a thumbnail only when it is embedded, never one the page would fetch from elsewhere", async () => {
    const storage = stored([entry("/p/A.skyloom", 50, "https://tracker.example.com/a.png"), entry("/p/B.skyloom", 40, "data:b")]);
    const list = await listRecentProjects(storage, async () => [entry("/p/B.skyloom", 60, "http://tracker.example.com/b.png"), entry("/p/C.skyloom", 30, "//tracker.example.com/c.png")]);
    expect(list).toEqual([entry("/p/B.skyloom", 60, "data:b"), entry("/p/A.skyloom", 50), entry("/p/C.skyloom", 30)]);
    rememberRecentProject(storage, entry("/p/D.skyloom", 70, "https://tracker.example.com/d.png"));
    expect(loadRecentProjects(storage).map((e) => e.thumbnailDataUrl ?? null)).toEqual([null, null, "data:b"]);
  });

  it("reads a stored thumbnail that is no data URL as none, before any scan is merged", () => {
    const storage = stored([entry("/p/A.skyloom", 50, "https://tracker.example.com/a.png"), entry("/p/B.skyloom", 40, "data:b")]);
    expect(loadRecentProjects(storage)).toEqual([entry("/p/A.skyloom", 50), entry("/p/B.skyloom", 40, "data:b")]);
  });

  it("leaves out scan entries of the wrong shape and keeps the rest of the list", async () => {
    const storage = stored([entry("/p/A.skyloom", 50)]);
    const scan = [null, "x", { path: 7, fileName: "N.skyloom" }, { path: "/p/N.skyloom", fileName: null }, entry("/p/Scan.skyloom", 90)];
    const list = await listRecentProjects(storage, async () => scan);
    expect(list).toEqual([entry("/p/Scan.skyloom", 90), entry("/p/A.skyloom", 50)]);
  });

  it("counts a failing scan as empty", async () => {
    const logError = vi.fn();
    const storage = stored([entry("/p/A.skyloom", 50)]);
    const list = await listRecentProjects(storage, () => Promise.reject(new Error("no folder")), logError);
    expect(list).toEqual([entry("/p/A.skyloom", 50)]);
    expect(logError).toHaveBeenCalledWith("Default project scan failed", expect.any(Error));
  });
});

describe("display texts", () => {
  it.each([
    ["Alps.SKYLOOM", "Alps"],
    ["Alps.skyloom", "Alps"],
    ["Alps.skyloom.bak", "Alps.skyloom.bak"],
    [".skyloom", ""],
  ])("shows the file %s as %s", (fileName, name) => {
    expect(projectDisplayName(fileName)).toBe(name);
  });

  it("shows no date for a missing time and a two-digit month and day otherwise", () => {
    expect(projectCardDate(0)).toBe("");
    expect(projectCardDate(Number.NaN)).toBe("");
    expect(projectCardDate(Date.UTC(2026, 7, 9, 12) / 1000, "en-US")).toBe("08/09");
  });

  it("names a new project after the local month and day", () => {
    expect(newProjectDefaultName(new Date(2026, 7, 9))).toBe("Earth Project 08-09");
    expect(newProjectDefaultName(new Date(2026, 11, 31))).toBe("Earth Project 12-31");
  });
});
