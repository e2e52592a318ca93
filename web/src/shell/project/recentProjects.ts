// The recent-projects list in local storage, merged with the back end's scan of
// the default projects folder for the hub.

import { readThumbnailDataUrl } from "../../model/project/projectDocument";
import type { KeyValueStorage, ProjectListEntry } from "../../model/project/projectTypes";

export const RECENT_PROJECTS_KEY = "vistaroam.recentProjects";
export const RECENT_PROJECTS_LIMIT = 60;

export type RecentProjectEntry = ProjectListEntry;

/**
 * Identity of an entry. Paths are compared exactly: on this system two files
 * whose names differ only in letter case, or that hold a backslash, are two projects.
 */
export function projectPathKey(entry: Pick<RecentProjectEntry, "path">): string {
  return entry.path;
}

function readEntry(value: unknown): RecentProjectEntry | undefined {
  if (typeof value !== "object" || value === null) return undefined;
  const stored = value as Record<string, unknown>;
  if (typeof stored.path !== "string" || !stored.path) return undefined;
  if (typeof stored.fileName !== "string" || !stored.fileName) return undefined;
  const modified = Number(stored.modified);
  const entry: RecentProjectEntry = {
    path: stored.path,
    fileName: stored.fileName,
    modified: Number.isNaN(modified) ? 0 : modified,
  };
  // A thumbnail is kept only as a data URL: the stored list, the scan and a
  // project file may carry any text, and the hub must not fetch it from elsewhere.
  const thumbnailDataUrl = readThumbnailDataUrl(stored.thumbnailDataUrl);
  if (thumbnailDataUrl) entry.thumbnailDataUrl = thumbnailDataUrl;
  return entry;
}

/** The well-formed entries of a list; nothing when it is no list. */
function readEntries(list: unknown): RecentProjectEntry[] {
  if (!Array.isArray(list)) return [];
  return list.map(readEntry).filter((entry): entry is RecentProjectEntry => entry !== undefined);
}

export function loadRecentProjects(storage: KeyValueStorage): RecentProjectEntry[] {
  try {
    return readEntries(JSON.parse(storage.getItem(RECENT_PROJECTS_KEY) ?? "[]"));
  } catch {
    return [];
  }
}

/** The newer entries merged over the older ones, newest first. */
export function mergeProjectEntries(
  newer: readonly RecentProjectEntry[],
  older: readonly RecentProjectEntry[],
): RecentProjectEntry[] {
  const merged = new Map<string, RecentProjectEntry>();
  for (const entry of [...older, ...newer]) {
    const key = projectPathKey(entry);
    const earlier = merged.get(key);
    if (!earlier) {
      merged.set(key, { ...entry });
      continue;
    }
    const next: RecentProjectEntry = {
      ...earlier,
      ...entry,
      modified: Math.max(Number(earlier.modified) || 0, Number(entry.modified) || 0),
    };
    const thumbnail = entry.thumbnailDataUrl || earlier.thumbnailDataUrl;
    if (thumbnail) next.thumbnailDataUrl = thumbnail;
    merged.set(key, next); // a Map keeps the position where the identity first appeared
  }
  // Array sort is stable, so equal times keep their first-seen order.
  return [...merged.values()].sort((a, b) => (Number(b.modified) || 0) - (Number(a.modified) || 0));
}

export function rememberRecentProject(storage: KeyValueStorage, entry: RecentProjectEntry): void {
  const own = readEntry(entry);
  if (!own) return;
  const list = mergeProjectEntries([own], loadRecentProjects(storage)).slice(0, RECENT_PROJECTS_LIMIT);
  storage.setItem(RECENT_PROJECTS_KEY, JSON.stringify(list));
}

/** The stored list with the default folder's scan merged over it; shown, not stored. */
export async function listRecentProjects(
  storage: KeyValueStorage,
  listProjectFiles: () => Promise<unknown>,
  logError: (context: string, error: unknown) => void = defaultLogError,
): Promise<RecentProjectEntry[]> {
  const stored = loadRecentProjects(storage);
  let scanned: RecentProjectEntry[] = [];
  try {
    // The scan is read like the stored list: an entry of the wrong shape is left out.
    scanned = readEntries(await listProjectFiles());
  } catch (error) {
    logError("Default project scan failed", error);
  }
  return mergeProjectEntries(scanned, stored);
}

function defaultLogError(context: string, error: unknown): void {
  console.error(context, error);
}

/** The file name without a trailing ".skyloom" in any letter case. */
export function projectDisplayName(fileName: string): string {
  return fileName.replace(/\.skyloom$/i, "");
}

/** Month and day of a Unix time as the locale writes them; empty for no time. */
export function projectCardDate(seconds: number, locale?: string): string {
  if (!Number.isFinite(seconds) || seconds <= 0) return "";
  return new Date(seconds * 1000).toLocaleDateString(locale, { month: "2-digit", day: "2-digit" });
}

/** "Earth Project MM-DD" of the local date. */
export function newProjectDefaultName(date: Date = new Date()): string {
  const twoDigits = (value: number) => String(value).padStart(2, "0");
  return `Earth Project ${twoDigits(date.getMonth() + 1)}-${twoDigits(date.getDate())}`;
}
