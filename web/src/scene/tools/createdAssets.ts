// Shapes drawn on the globe and places found by search become GeoJSON assets
// of the project: the text is stored in the project's assets folder through
// the back end, and the record goes to the front of the asset list.
export const SAVE_PROJECT_BEFORE_CREATING = 'Save the project before creating assets';

export interface SavedVectorAsset {
  path: string;
  sizeLabel: string;
}

export interface CreatedGeoJsonAsset {
  id: string;
  name: string;
  kind: 'geojson';
  sizeLabel: string;
  importedAt: string;
  sourceText: string;
  sourcePath: string;
  fields: string[];
}

export type StoreVectorAsset = (fileName: string, sourceText: string) => Promise<SavedVectorAsset>;

type Invoke = <T>(name: string, args?: Record<string, unknown>) => Promise<T>;

/** Stores a created GeoJSON text beside the saved project; refuses while the project has no file. */
export function createVectorAssetStore(invoke: Invoke, getProjectPath: () => string | null | undefined): StoreVectorAsset {
  return async (fileName, sourceText) => {
    const projectPath = getProjectPath();
    if (!projectPath) throw new Error(SAVE_PROJECT_BEFORE_CREATING);
    return invoke<SavedVectorAsset>('store_project_vector_asset', { request: { projectPath, provider: 'created', fileName, sourceText } });
  };
}

export function createdGeoJsonAsset(id: string, fileName: string, sourceText: string, saved: SavedVectorAsset, importedAt: string): CreatedGeoJsonAsset {
  return { id, name: fileName, kind: 'geojson', sizeLabel: saved.sizeLabel, importedAt, sourceText, sourcePath: saved.path, fields: ['name'] };
}

export const errorMessage = (error: unknown): string => (error instanceof Error ? error.message : String(error));
