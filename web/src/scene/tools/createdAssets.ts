// Shapes drawn on the globe and places found by search become GeoJSON assets
// of the project: the text is stored in the project's assets folder through
// the back end, and the record goes to the front of the asset list.
import { SAVE_PROJECT_BEFORE_CREATING, type ProjectAsset, type SavedAsset } from '../../model/projectAsset';

export type SavedVectorAsset = SavedAsset;
export type CreatedGeoJsonAsset = ProjectAsset & { kind: 'geojson'; sourceText: string; sourcePath: string };

export type StoreVectorAsset = (fileName: string, sourceText: string) => Promise<SavedVectorAsset>;

type Invoke = (name: string, args?: Record<string, unknown>) => Promise<unknown>;

function savedAsset(answer: unknown): SavedVectorAsset {
  const record = typeof answer === 'object' && answer !== null ? (answer as Record<string, unknown>) : {};
  if (typeof record.path !== 'string' || typeof record.sizeLabel !== 'string') throw new Error('The stored asset came back without its path');
  return { path: record.path, sizeLabel: record.sizeLabel };
}

/** Stores a created GeoJSON text beside the saved project; refuses while the project has no file. */
export function createVectorAssetStore(invoke: Invoke, getProjectPath: () => string | null | undefined): StoreVectorAsset {
  return async (fileName, sourceText) => {
    const projectPath = getProjectPath();
    if (!projectPath) throw new Error(SAVE_PROJECT_BEFORE_CREATING);
    return savedAsset(await invoke('store_project_vector_asset', { request: { projectPath, provider: 'created', fileName, sourceText } }));
  };
}

export function createdGeoJsonAsset(id: string, fileName: string, sourceText: string, saved: SavedVectorAsset, importedAt: string): CreatedGeoJsonAsset {
  return { id, name: fileName, kind: 'geojson', sizeLabel: saved.sizeLabel, importedAt, sourceText, sourcePath: saved.path, fields: ['name'] };
}
