// The cards of the asset library, rendered by the library controller into the
// panel's list slot. Labels arrive translated through `t`.
import { useEffect, useRef, type KeyboardEvent } from 'react';
import type { GeometryKind } from '../../model/geojson';
import type { ProjectAsset } from '../../model/projectAsset';

export interface AssetListProps {
  assets: readonly ProjectAsset[];
  /** Whether a search text is set (it picks the empty block's texts). */
  searching: boolean;
  selectedAssetId: string | null;
  t(key: string): string;
  getAssetIconId(asset: ProjectAsset): string;
  getGeometryKind(asset: ProjectAsset): GeometryKind | null;
  isAssetSourceMissing(asset: ProjectAsset): boolean;
  onRename(assetId: string, name: string): void;
  onAdd(assetId: string): void;
  onDelete(assetId: string): void;
}

function SpriteIcon({ id }: { id: string }) {
  return (
    <svg aria-hidden="true">
      <use href={`#${id}`} />
    </svg>
  );
}

const ADD_TARGET_KEY: Partial<Record<string, string>> = { audio: 'audioTrack', image: 'screenOverlay' };

function OnlineOrigin({ asset }: { asset: ProjectAsset }) {
  const source = asset.onlineSource;
  if (!source) return null;
  const license = String(source.license ?? '');
  return (
    <span className="asset-online-origin">
      {source.category === 'background-music' ? '背景音乐' : '音效'}
      <span className="asset-license-badge">{license.toLowerCase() === 'by' ? '需署名' : license.toUpperCase()}</span>
    </span>
  );
}

function AssetCard({ asset, props }: { asset: ProjectAsset; props: AssetListProps }) {
  const { t } = props;
  const nameField = useRef<HTMLInputElement>(null);
  const cancelled = useRef(false);
  const missing = props.isAssetSourceMissing(asset);
  const geometryKind = props.getGeometryKind(asset);

  // The field follows the stored name.
  useEffect(() => {
    if (nameField.current) nameField.current.value = asset.name;
  }, [asset.name]);

  const commit = () => {
    const field = nameField.current;
    if (!field) return;
    if (cancelled.current) {
      cancelled.current = false;
      return;
    }
    props.onRename(asset.id, field.value);
    if (!field.value.trim()) field.value = asset.name;
  };
  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    const field = event.currentTarget;
    if (event.key === 'Enter') {
      event.preventDefault();
      field.blur();
    } else if (event.key === 'Escape') {
      event.preventDefault();
      field.value = asset.name;
      cancelled.current = true;
      field.blur();
    }
  };
  const rename = () => {
    nameField.current?.focus();
    nameField.current?.select();
  };
  const selected = props.selectedAssetId === asset.id;
  const className = ['asset-card', selected ? 'selected' : '', missing ? 'missing-source' : ''].filter(Boolean).join(' ');
  return (
    <div className={className} data-asset-id={asset.id}>
      <span className={['asset-kind-icon', asset.kind, geometryKind ?? ''].filter(Boolean).join(' ')} title={asset.kind.toUpperCase()}>
        <SpriteIcon id={props.getAssetIconId(asset)} />
        {missing ? (
          <span className="missing-source-badge" title={t('missingSource')} aria-label={t('missingSource')} role="img">
            <SpriteIcon id="icon-warning" />
          </span>
        ) : null}
      </span>
      <span className="asset-card-body">
        <input
          ref={nameField}
          className="asset-name-input"
          defaultValue={asset.name}
          title={asset.name}
          spellCheck={false}
          aria-label={t('name')}
          onBlur={commit}
          onKeyDown={onKeyDown}
        />
        <span className="asset-meta" title={asset.fields?.length ? asset.fields.join(', ') : undefined}>
          <span className="asset-size">{asset.sizeLabel}</span>
          <OnlineOrigin asset={asset} />
        </span>
      </span>
      <span className="asset-card-actions">
        <button type="button" className="asset-rename" title={t('name')} aria-label={t('name')} onClick={rename}>
          <SpriteIcon id="icon-pencil" />
        </button>
        <button
          type="button"
          className="asset-add"
          title={t(ADD_TARGET_KEY[asset.kind] ?? 'newOverlayTrack')}
          aria-label={t(ADD_TARGET_KEY[asset.kind] ?? 'newOverlayTrack')}
          onClick={() => props.onAdd(asset.id)}
        >
          <SpriteIcon id="icon-plus" />
        </button>
        <button type="button" className="asset-delete" title={t('deleteAsset')} aria-label={t('deleteAsset')} onClick={() => props.onDelete(asset.id)}>
          <SpriteIcon id="icon-trash" />
        </button>
      </span>
    </div>
  );
}

export function AssetList(props: AssetListProps) {
  const { t } = props;
  if (props.assets.length === 0) {
    return (
      <div className="asset-empty">
        <SpriteIcon id="icon-layers" />
        <strong>{t(props.searching ? 'noMatchingAssets' : 'noSpatialAssets')}</strong>
        <span>{t(props.searching ? 'tryAnotherAsset' : 'importAssetsHint')}</span>
      </div>
    );
  }
  return (
    <div className="asset-cards">
      {props.assets.map((asset) => (
        <AssetCard key={asset.id} asset={asset} props={props} />
      ))}
    </div>
  );
}
