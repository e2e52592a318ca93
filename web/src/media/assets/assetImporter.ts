// Turns files the user chose into asset records of the open project: through
// the system file dialog that the back end runs, or the browser's file chooser.
// Vector files are converted to GeoJSON and stored; audio, images and models
// are stored as they are. Putting the records into the list is the media
// controller's work.
import { assertGeometryNesting, assetKindFromFileName, type AssetKind } from '../../model/geojson';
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
}

/** An import batch: the records made, and "<file name>: <reason>" for each file that failed. */
export interface ImportBatch {
  assets: ProjectAsset[];
  failures: string[];
}

/** Longest reason a failure shows on the status line. */
const FAILURE_REASON_LIMIT = 240;

type VectorKind = Extract<AssetKind, 'geojson' | 'kml' | 'gpx' | 'shp'>;
const VECTOR_KINDS: readonly string[] = ['geojson', 'kml', 'gpx', 'shp'];
const isVectorKind = (kind: string): kind is VectorKind => VECTOR_KINDS.includes(kind);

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

  function reportFailure(logText: string, name: string, error: unknown, failures: string[]): void {
    console.error(logText, name, errorText(error));
    const failure = `${name}: ${errorText(error, FAILURE_REASON_LIMIT)}`;
    failures.push(failure);
    deps.setStatus(`Import failed: ${failure}`);
  }

  async function storeImportedAudioFile(file: Blob & { name: string }): Promise<SavedAsset> {
    requireProjectPath();
    const dataUrl = await readFileAsDataUrl(file);
    return deps.invokeCommand<SavedAsset>('store_imported_audio_asset', {
      request: { projectPath: requireProjectPath(), fileName: file.name, dataUrl },
    });
  }

  async function importPicked(picked: PickedAsset): Promise<ProjectAsset> {
    const { kind } = picked;
    if (kind === 'audio') return audioRecord(picked.fileName, picked);
    if (kind === 'image' || kind === 'model') return record(picked.fileName, kind, picked);
    // Only the vector kinds convert; any other kind fails there.
    const sourceText = pickedVectorToGeoJson(picked);
    return storeVector(picked.fileName, isVectorKind(kind) ? kind : 'geojson', sourceText);
  }

  async function importFile(file: File, kind: AssetKind): Promise<ProjectAsset> {
    if (kind === 'audio') return audioRecord(file.name, await storeImportedAudioFile(file));
    if (kind === 'image' || kind === 'model') {
      const saved = await deps.invokeCommand<SavedAsset>('store_project_binary_asset', {
        request: { projectPath: requireProjectPath(), fileName: file.name, kind, dataUrl: await readFileAsDataUrl(file) },
      });
      return record(file.name, kind, saved);
    }
    return storeVector(file.name, kind, await vectorFileToGeoJson(file, kind));
  }

  return {
    /** The system dialog path; files come back one record each, in the order picked. */
    async importFromPicker(): Promise<ImportBatch> {
      const projectPath = requireProjectPath();
      const picked = (await deps.invokeCommand<PickedAsset[] | null>('pick_asset_files', { projectPath })) ?? [];
      const batch: ImportBatch = { assets: [], failures: [] };
      for (const file of picked) {
        try {
          batch.assets.push(await importPicked(file));
        } catch (error) {
          reportFailure('Failed to import asset', file.fileName, error, batch.failures);
        }
      }
      return batch;
    },

    /** The browser chooser path; files of no known kind are skipped. */
    async importFromInput(files: Iterable<File> | ArrayLike<File>): Promise<ImportBatch> {
      requireProjectPath();
      const batch: ImportBatch = { assets: [], failures: [] };
      for (const file of Array.from(files)) {
        const kind = assetKindFromFileName(file.name);
        if (!kind) continue;
        try {
          batch.assets.push(await importFile(file, kind));
        } catch (error) {
          reportFailure('Failed to import spatial asset', file.name, error, batch.failures);
        }
      }
      return batch;
    },

    storeImportedAudioFile,
  };
}

export type AssetImporter = ReturnType<typeof assetImporter>;
