// The face of the vector place labels for the rest of the program: it joins
// the built-in labels, the labels of the project's GeoJSON assets and those of
// the enabled label packs into one list, and passes switches and refreshes on
// to the runtime.
import { createFrameGuard } from '../globe/frameGuard';
import {
  builtInPlaceLabels,
  isUsablePlaceLabelName,
  labelFeaturesFromAsset,
  type LabelFeature,
  type LabelSourceAsset,
} from './placeLabelCatalogue';

export const ASSET_LABEL_LIMIT = 260;

export interface PlaceLabelRuntimeOperations {
  enable(flag: boolean): void;
  update(force?: boolean): void;
  invalidate(): void;
  destroy(): void;
}

export interface VectorPlaceLabelControllerDeps {
  /** The project's asset list, shared by reference. */
  assets: readonly LabelSourceAsset[];
  /** The features of the enabled packs; the same list object while nothing changed. */
  getEnabledLabelPackFeatures(): readonly LabelFeature[];
  getRuntime(): PlaceLabelRuntimeOperations;
  getVectorLabelsEnabled(): boolean;
  setVectorLabelsEnabled(flag: boolean): void;
  setStatus(text: string): void;
}

const geoJsonAssets = (assets: readonly LabelSourceAsset[]) =>
  assets.filter((asset) => asset.kind === 'geojson' && typeof asset.sourceText === 'string' && asset.sourceText);

/** Changes whenever a GeoJSON asset with text is added, removed, renamed or given other text of another length. */
export function assetLabelCacheKey(assets: readonly LabelSourceAsset[]): string {
  return geoJsonAssets(assets)
    .map((asset) => `${asset.id}:${String(asset.name ?? '')}:${String(asset.sourceText).length}`)
    .join('|');
}

/** Built-ins, then asset labels, then pack features; only usable names. */
export function joinPlaceLabelFeatures(...lists: readonly (readonly LabelFeature[])[]): LabelFeature[] {
  const joined: LabelFeature[] = [];
  for (const list of lists) for (const feature of list) if (isUsablePlaceLabelName(feature.name)) joined.push(feature);
  return joined;
}

export function vectorPlaceLabelController(deps: VectorPlaceLabelControllerDeps) {
  let assetKey: string | null = null;
  let assetLabels: LabelFeature[] = [];
  // The joined list keeps its identity while its parts do, so that the
  // runtime's per-list preparation is done once per change.
  let joined: { assets: LabelFeature[]; packs: readonly LabelFeature[]; list: LabelFeature[] } | null = null;

  function currentAssetLabels(): LabelFeature[] {
    const key = assetLabelCacheKey(deps.assets);
    if (key !== assetKey) {
      assetKey = key;
      // Building stops at the limit: an asset of half a million features costs no more than 260 labels.
      assetLabels = [];
      for (const asset of geoJsonAssets(deps.assets)) {
        if (assetLabels.length >= ASSET_LABEL_LIMIT) break;
        assetLabels.push(...labelFeaturesFromAsset(asset, ASSET_LABEL_LIMIT - assetLabels.length));
      }
    }
    return assetLabels;
  }

  function getVectorPlaceLabelFeatures(): LabelFeature[] {
    const assets = currentAssetLabels();
    const packs = deps.getEnabledLabelPackFeatures();
    if (!joined || joined.assets !== assets || joined.packs !== packs) {
      joined = { assets, packs, list: joinPlaceLabelFeatures(builtInPlaceLabels, assets, packs) };
    }
    return joined.list;
  }

  // Updates run inside the globe's clock tick: a failure must not escape it.
  const frameGuard = createFrameGuard('Place labels', deps.setStatus);
  const guarded = (step: (runtime: PlaceLabelRuntimeOperations) => void): void => frameGuard(() => step(deps.getRuntime()), undefined);

  function refreshVectorPlaceLabelsIfEnabled(): void {
    if (deps.getVectorLabelsEnabled()) guarded((runtime) => runtime.update(true));
  }

  return {
    enableVectorPlaceLabels(flag: boolean): void {
      deps.setVectorLabelsEnabled(flag);
      guarded((runtime) => runtime.enable(flag));
    },
    /** The first argument (the clock, from a tick) is not used. */
    updateVectorPlaceLabels(_clock?: unknown, force = false): void {
      guarded((runtime) => runtime.update(force));
    },
    refreshVectorPlaceLabelsIfEnabled,
    getVectorPlaceLabelFeatures,
    invalidateProjectVectorPlaceLabelCache(): void {
      assetKey = null;
      assetLabels = [];
      deps.getRuntime().invalidate();
    },
    destroyVectorPlaceLabels(): void {
      deps.getRuntime().destroy();
    },
  };
}

export type VectorPlaceLabelController = ReturnType<typeof vectorPlaceLabelController>;
