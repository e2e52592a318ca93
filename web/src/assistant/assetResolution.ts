// Finding the asset an assistant call means: by id, else by a name it
// contains, else the only candidate of the wanted kind.

export type AssetKindFilter = 'spatial' | 'audio' | 'any';

export function resolveAiAssetId(
  assets: readonly { id: string; kind?: unknown; name?: unknown }[],
  assetId: string | undefined,
  assetName: string | undefined,
  kind: AssetKindFilter = 'spatial',
): string {
  const candidates = assets.filter((asset) => (kind === 'any' ? true : kind === 'audio' ? asset.kind === 'audio' : asset.kind !== 'audio'));
  const byId = candidates.find((asset) => asset.id === assetId);
  if (byId) return byId.id;
  const name = assetName?.trim().toLowerCase();
  if (name) {
    const byName = candidates.find((asset) => String(asset.name ?? '').toLowerCase().includes(name));
    if (byName) return byName.id;
  }
  return candidates.length === 1 ? candidates[0].id : '';
}
