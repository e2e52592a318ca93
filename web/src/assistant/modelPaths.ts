// Local paths as the model may see them: the model works on the project, not
// on the user's disk, so a path inside the project folder is given relative to
// it and any other path by its file name alone.

/** A text that names a local file: a file address, a home, absolute or drive path, or a network share. */
export const LOCAL_PATH = /^(?:file:|~\/|\/[^\s/]|[A-Za-z]:[\\/]|\\\\)/i;

/** The folder of the project file, with its trailing slash; none for an unsaved project. */
export function projectFolderOf(projectPath: string | null): string | null {
  if (!projectPath) return null;
  const slash = projectPath.lastIndexOf('/');
  return slash > 0 ? projectPath.slice(0, slash + 1) : null;
}

/** Whether a path lies inside the folder (a path that climbs with ".." never does). */
export function insideFolder(path: string, folder: string | null): boolean {
  return folder !== null && path.startsWith(folder) && !path.split(/[\\/]/).includes('..');
}

/** A path relative to the project folder when it lies inside, else its file name alone. */
export function pathForModel(path: string, projectPath: string | null): string {
  const folder = projectFolderOf(projectPath);
  if (insideFolder(path, folder) && folder !== null) return path.slice(folder.length);
  return path.split(/[\\/]/).filter(Boolean).at(-1) ?? '';
}

/** Members holding a local path: `sourcePath`, `outputPath` and the like. */
const PATH_MEMBER_NAME = /path$/i;

/** A deep copy in which every local path held by a path-named member is given as `pathForModel` gives it. */
export function withModelPaths(value: unknown, projectPath: string | null, memberName = ''): unknown {
  if (Array.isArray(value)) return value.map((element) => withModelPaths(element, projectPath));
  if (typeof value === 'object' && value !== null) {
    return Object.fromEntries(Object.entries(value).map(([name, member]) => [name, withModelPaths(member, projectPath, name)]));
  }
  const localPath = typeof value === 'string' && PATH_MEMBER_NAME.test(memberName) && LOCAL_PATH.test(value);
  return localPath ? pathForModel(value, projectPath) : value;
}
