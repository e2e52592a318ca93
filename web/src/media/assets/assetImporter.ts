// Turns files the user chose into asset records of the open project: through
// the system file dialog that the back end runs, or the browser's file chooser.
// Vector files are converted to GeoJSON and stored; audio, images and models
// are stored as they are. A batch whose texts would make the project too large
// to open is refused whole, before anything is stored. Putting the records
// into the list is the media controller's work.
import { assertGeometryNesting, assetKindFromFileName, isVectorKind, type AssetKind } from '../../model/geojson';
import { firstTextPastBudget, jsonStringBytes, openedProjectTooLargeText } from '../../model/openedProjectSize';
import { collectPropertyFields, dataUrlToArrayBuffer, decodeFileText, readFileAsDataUrl, withoutByteOrderMark } from './assetFiles';
import { parseGpx, parseKml, parseShapefile } from './parsers';
import type { PickedAsset, ProjectAsset, SavedAsset } from '../../model/projectAsset';
import { errorText } from '../../bridge/errorText';

export const SAVE_PROJECT_FIRST = 'Save the project before importing assets';

export type InvokeAssetCommand = <T>(name: string, args: Record<string, unknown>) => Promise<T>;

export interface AssetImporterDeps {
  createAssetId(): string;
  formatDurationLabel(seconds: number): string;
  getCurrentProjectPath(): string | null;
  getImportedLabel(): string;
  onAudioWaveform(asset: ProjectAsset): void;
  setStatus(text: string): void;
  invokeCommand: InvokeAssetCommand;
  /** An audio file's length in seconds (rounded to 0.1), or nothing when it cannot be read. */
  readAudioDuration(path: string): Promise<number | undefined>;
  /** The bytes the texts of the project's vector assets take now in the answer that opens it. */
  projectTextBytes(): number;
}

/**
 * An import batch: the records made, and "<file name>: <reason>" for each file
 * that failed; a batch refused whole has no records and its refusal alone.
 */
export interface ImportBatch {
  assets: ProjectAsset[];
  failures: string[];
}

/** Longest reason a failure shows on the status line. */
const FAILURE_REASON_LIMIT = 240;

/**
 * A file of a batch made ready for the batch's size check: the GeoJSON text it
 * adds (a vector file that converted), and the rest of its import.
 */
interface PreparedFile {
  name: string;
  /** What a refusal names it by: its path, else its name. */
  path: string;
  text?: string;
  finish(): Promise<ProjectAsset>;
}

export { errorText };

/** A GeoJSON text: proven valid JSON of a nesting the studio reads, and kept exactly as read. */
export function validGeoJsonText(text: string): string {
  assertGeometryNesting(JSON.parse(text));
  return text;
}

/** A converted vector file as compact GeoJSON text, refused when its collections nest too deep. */
function compact(value: unknown): string {
  assertGeometryNesting(value);
  return JSON.stringify(value);
}

/** The GeoJSON text of a browser File of a vector kind. */
export async function vectorFileToGeoJson(file: Blob & { name: string }, kind: string): Promise<string> {
  const bytes = new Uint8Array(await file.arrayBuffer());
  switch (kind) {
    case 'geojson':
      return validGeoJsonText(decodeFileText(bytes, false));
    case 'kml':
      return compact(parseKml(decodeFileText(bytes, true)));
    case 'gpx':
      return compact(parseGpx(decodeFileText(bytes, true)));
    default:
      return compact(parseShapefile(bytes, file.name));
  }
}

/** The GeoJSON text of a vector file the system dialog picked. */
export function pickedVectorToGeoJson(picked: PickedAsset): string {
  const text = withoutByteOrderMark(picked.sourceText ?? '');
  switch (picked.kind) {
    case 'geojson':
      return validGeoJsonText(text);
    case 'kml':
      return compact(parseKml(text));
    case 'gpx':
      return compact(parseGpx(text));
    case 'shp':
      return compact(parseShapefile(dataUrlToArrayBuffer(picked.sourceDataUrl ?? ''), picked.fileName));
    default:
      throw new Error(`Unsupported asset: ${picked.fileName}`);
  }
}

export function assetImporter(deps: AssetImporterDeps) {
  function requireProjectPath(): string {
    const path = deps.getCurrentProjectPath();
    if (!path) throw new Error(SAVE_PROJECT_FIRST);
    return path;
  }

  const record = (name: string, kind: AssetKind, saved: SavedAsset): ProjectAsset => ({
    id: deps.createAssetId(),
    name,
    kind,
    sizeLabel: saved.sizeLabel,
    importedAt: deps.getImportedLabel(),
    sourcePath: saved.path,
  });

  async function storeVector(fileName: string, kind: AssetKind, sourceText: string): Promise<ProjectAsset> {
    const saved = await deps.invokeCommand<SavedAsset>('store_project_vector_asset', {
      request: { projectPath: requireProjectPath(), provider: 'local', fileName, sourceText },
    });
    return { ...record(fileName, kind, saved), sourceText, fields: collectPropertyFields(sourceText) };
  }

  async function audioRecord(name: string, saved: SavedAsset): Promise<ProjectAsset> {
    const duration = await deps.readAudioDuration(saved.path);
    const asset = record(name, 'audio', saved);
    if (duration !== undefined) {
      asset.duration = duration;
      if (duration !== 0) asset.sizeLabel = deps.formatDurationLabel(duration);
    }
    deps.onAudioWaveform(asset);
    return asset;
  }

  function report(logText: string, name: string, reason: string, failure: string, failures: string[]): void {
    console.error(logText, name, reason);
    failures.push(failure);
    deps.setStatus(`Import failed: ${failure}`);
  }

  function reportFailure(logText: string, name: string, error: unknown, failures: string[]): void {
    report(logText, name, errorText(error), `${name}: ${errorText(error, FAILURE_REASON_LIMIT)}`, failures);
  }

  async function storeImportedAudioFile(file: Blob & { name: string }): Promise<SavedAsset> {
    requireProjectPath();
    const dataUrl = await readFileAsDataUrl(file);
    return deps.invokeCommand<SavedAsset>('store_imported_audio_asset', {
      request: { projectPath: requireProjectPath(), fileName: file.name, dataUrl },
    });
  }

  /** A vector file converted now, its text stored when the batch goes on; a file that failed to convert fails then. */
  async function preparedVector(name: string, path: string, kind: AssetKind, toGeoJson: () => string | Promise<string>): Promise<PreparedFile> {
    try {
      const text = await toGeoJson();
      return { name, path, text, finish: () => storeVector(name, kind, text) };
    } catch (error) {
      return { name, path, finish: () => Promise.reject(error) };
    }
  }

  function preparePicked(picked: PickedAsset): Promise<PreparedFile> | PreparedFile {
    const { kind, fileName: name } = picked;
    const path = picked.path || name;
    if (kind === 'audio') return { name, path, finish: () => audioRecord(name, picked) };
    if (kind === 'image' || kind === 'model') return { name, path, finish: async () => record(name, kind, picked) };
    // Only the vector kinds convert; any other kind fails there.
    return preparedVector(name, path, isVectorKind(kind) ? kind : 'geojson', () => pickedVectorToGeoJson(picked));
  }

  function prepareFile(file: File, kind: AssetKind): Promise<PreparedFile> | PreparedFile {
    const { name } = file;
    if (kind === 'audio') return { name, path: name, finish: async () => audioRecord(name, await storeImportedAudioFile(file)) };
    if (kind === 'image' || kind === 'model') {
      return {
        name,
        path: name,
        finish: async () => {
          const saved = await deps.invokeCommand<SavedAsset>('store_project_binary_asset', {
            request: { projectPath: requireProjectPath(), fileName: name, kind, dataUrl: await readFileAsDataUrl(file) },
          });
          return record(name, kind, saved);
        },
      };
    }
    return preparedVector(name, name, kind, () => vectorFileToGeoJson(file, kind));
  }

  /**
   * Finishes the files in order, each failure reported and passed over; or,
   * when their texts added in order to the project's would make it too large
   * to open, refuses the whole batch before anything is stored.
   */
  async function importBatch(logText: string, files: readonly PreparedFile[]): Promise<ImportBatch> {
    const batch: ImportBatch = { assets: [], failures: [] };
    const added = files.flatMap(({ path, text }) => (text === undefined ? [] : [{ path, bytes: jsonStringBytes(text) }]));
    const past = added.length === 0 ? undefined : firstTextPastBudget(deps.projectTextBytes(), added);
    if (past) {
      const refusal = openedProjectTooLargeText(past.path);
      report(logText, past.path, refusal, refusal, batch.failures);
      return batch;
    }
    for (const file of files) {
      try {
        batch.assets.push(await file.finish());
      } catch (error) {
        reportFailure(logText, file.name, error, batch.failures);
      }
    }
    return batch;
  }

  return {
    /** The system dialog path; files come back one record each, in the order picked. */
    async importFromPicker(): Promise<ImportBatch> {
      const projectPath = requireProjectPath();
      const picked = (await deps.invokeCommand<PickedAsset[] | null>('pick_asset_files', { projectPath })) ?? [];
      const prepared: PreparedFile[] = [];
      for (const file of picked) prepared.push(await preparePicked(file));
      return importBatch('Failed to import asset', prepared);
    },

    /** The browser chooser path; files of no known kind are skipped. */
    async importFromInput(files: Iterable<File> | ArrayLike<File>): Promise<ImportBatch> {
      requireProjectPath();
      const prepared: PreparedFile[] = [];
      for (const file of Array.from(files)) {
        const kind = assetKindFromFileName(file.name);
        if (kind) prepared.push(await prepareFile(file, kind));
      }
      return importBatch('Failed to import spatial asset', prepared);
    },

    storeImportedAudioFile,
  };
}

export type AssetImporter = ReturnType<typeof assetImporter>;
