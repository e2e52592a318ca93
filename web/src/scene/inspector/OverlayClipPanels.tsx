// The overlay clip's Basic (name, labels, timing), Style (presets, custom
// style, label style) and Animation (presets, speed, intensity, route marker) tabs.
import type { ProjectAsset } from '../../model/projectAsset';
import { labelFontList } from '../../model/labelFonts';
import { assetText, defaultOverlayAnimation, getClipLabelMode, getClipLabelStyle, isOverlayStylePresetActive, OVERLAY_MARKERS } from '../../model/timeline/overlayCatalogue';
import { geometryKindsLabel } from '../../model/geojson';
import { fillAlpha, strokeAlpha } from '../../model/numeric';
import type { OverlayClip } from '../../model/timeline/timelineModel';
import type { InspectorOverlayOperations } from './inspectorController';
import { overlayLabelTextFallback } from './overlayWriters';
import { AnimationPresetPreview, StylePresetPreview } from './presetPreviews';
import {
  ColorProperty,
  fixed,
  NumberProperty,
  NumberStepper,
  OptionButton,
  PropertyGroup,
  ReadonlyProperty,
  rounded,
  SectionHead,
  SelectProperty,
  SwitchProperty,
  TextProperty,
} from './propertyWidgets';

export interface OverlayPanelProps {
  clip: OverlayClip;
  assets: readonly ProjectAsset[];
  overlays: InspectorOverlayOperations;
  t(key: string): string;
}

export const MARKER_NAMES: Record<(typeof OVERLAY_MARKERS)[number], string> = {
  dot: 'Dot',
  'label-only': 'Label',
  pin: 'Pin',
  flag: 'Flag',
  star: 'Star',
  warning: 'Warning',
  camera: 'Camera',
  target: 'Target',
  cone: 'Inverted Cone',
  'pulse-pin': 'Pulse Pin',
  radar: 'Radar',
  'lift-column': 'Lift Column',
  'focus-ring': 'Focus Ring',
  fire: 'Fire',
  smoke: 'Smoke',
  'fire-smoke': 'Fire Smoke',
};

const LINE_PATTERNS = [
  ['solid', 'linePatternSolid'],
  ['road', 'linePatternRoad'],
  ['railway', 'linePatternRailway'],
  ['double', 'linePatternDouble'],
  ['dashed', 'linePatternDashed'],
  ['long-dash', 'linePatternLongDash'],
  ['dotted', 'linePatternDotted'],
  ['dash-dot', 'linePatternDashDot'],
] as const;

/** A text-table entry, or the given fallback when the table lacks the key. */
export const textOr = (t: (key: string) => string, key: string, fallback: string) => {
  const text = t(key);
  return text === key ? fallback : text;
};

const findAsset = (assets: readonly ProjectAsset[], id: string | undefined) => (id ? assets.find((asset) => asset.id === id) : undefined);

export function OverlayClipBasicPanel({ clip, assets, t }: OverlayPanelProps) {
  const asset = findAsset(assets, clip.assetId);
  const mode = getClipLabelMode(clip);
  const fields = asset?.fields ?? [];
  return (
    <>
      <PropertyGroup title={t('inspectorGeneral')}>
        <TextProperty label={t('name')} prop="clip.name" value={clip.name} />
        <ReadonlyProperty label={t('sourceAsset')} value={asset ? assetText(asset, 'name') : t('unknownAsset')} />
        <SwitchProperty label={t('visible')} prop="clip.visible" checked={clip.visible} />
      </PropertyGroup>
      <PropertyGroup title={t('inspectorLabels')}>
        <SelectProperty
          label={t('labelMode')}
          prop="clip.labelMode"
          value={mode}
          options={[
            ['none', t('none')],
            ['field', t('labelByField')],
            ['asset', t('labelByAsset')],
            ['custom', t('labelByCustom')],
          ]}
        />
        {mode === 'field' && fields.length > 0 ? (
          <SelectProperty label={t('labelField')} prop="clip.labelField" value={clip.labelField ?? ''} options={[['', t('none')], ...fields.map((name) => [name, name] as const)]} />
        ) : null}
        {mode === 'field' && fields.length === 0 ? <ReadonlyProperty label={t('labelField')} value={t('noFieldsDetected')} /> : null}
        {mode === 'custom' ? <TextProperty label={t('labelCustomText')} prop="clip.labelText" value={clip.labelText ?? overlayLabelTextFallback(clip, assets)} /> : null}
        {mode !== 'none' ? <SwitchProperty label={t('alwaysVisible')} prop="clip.labelAlwaysVisible" checked={clip.labelVisibleDuration === undefined} /> : null}
        {mode !== 'none' && clip.labelVisibleDuration !== undefined ? (
          <NumberProperty label={t('labelVisibleDuration')} prop="clip.labelVisibleDuration" step={0.1} value={String(clip.labelVisibleDuration)} />
        ) : null}
      </PropertyGroup>
      <PropertyGroup title={t('inspectorTiming')} grid>
        <NumberProperty label={t('startSeconds')} prop="clip.start" step={0.1} value={String(clip.start)} />
        <NumberProperty label={t('timeSeconds')} prop="clip.duration" step={0.1} value={String(clip.duration)} />
      </PropertyGroup>
    </>
  );
}

export function OverlayClipStylePanel({ clip, overlays, t }: OverlayPanelProps) {
  const kinds = overlays.getOverlayClipGeometryKinds(clip);
  const style = clip.style ?? {};
  const hasPoint = kinds.includes('point');
  const hasLine = kinds.includes('line');
  const hasArea = kinds.includes('area');
  const pattern = style.linePattern ?? 'solid';
  const labelStyle = getClipLabelStyle(clip);
  return (
    <>
      <SectionHead title={t('presetStyle')} />
      <div className="style-preset-grid">
        {overlays.getCompatibleOverlayStylePresets(clip).map((preset) => {
          const label = textOr(t, `stylePreset.${preset.id}.label`, preset.label);
          return (
            <OptionButton
              key={preset.id}
              className="style-preset"
              prop="clip.style.preset"
              value={preset.id}
              active={isOverlayStylePresetActive(clip.style, preset)}
              title={textOr(t, `stylePreset.${preset.id}.description`, preset.description)}
              style={{ ['--preset-opacity' as string]: String(preset.opacity / 100) }}
            >
              <StylePresetPreview preset={preset} />
              <b>{label}</b>
            </OptionButton>
          );
        })}
      </div>
      <SectionHead title={t('customStyle')} hint={geometryKindsLabel(kinds)} />
      <div className="property-section">
        {hasPoint ? (
          <SelectProperty label={t('marker')} prop="clip.style.marker" value={style.marker ?? 'dot'} options={OVERLAY_MARKERS.map((id) => [id, MARKER_NAMES[id]] as const)} />
        ) : null}
        <ColorProperty label={t('stroke')} prop="clip.style.stroke" value={style.stroke ?? '#ffffff'} />
        <ColorProperty label={t('fill')} prop="clip.style.fill" value={style.fill ?? '#ffffff'} />
        {hasLine ? <SelectProperty label={t('linePattern')} prop="clip.style.linePattern" value={pattern} options={LINE_PATTERNS.map(([id, key]) => [id, t(key)] as const)} /> : null}
        {hasLine && (pattern === 'road' || pattern === 'railway' || pattern === 'double') ? (
          <ColorProperty label={t('lineSecondaryColor')} prop="clip.style.lineSecondaryColor" value={style.lineSecondaryColor ?? style.fill ?? '#ffffff'} />
        ) : null}
        <NumberStepper
          label={kinds.length === 1 && hasPoint ? t('pointSize') : t('lineWidth')}
          prop="clip.style.width"
          value={rounded(style.width)}
          min={1}
          max={12}
          step={1}
        />
        <NumberStepper label={hasArea ? t('strokeOpacity') : t('opacity')} prop="clip.style.strokeOpacity" value={rounded(strokeAlpha(style) * 100)} min={0} max={100} step={1} />
        {hasArea ? <NumberStepper label={t('fillOpacity')} prop="clip.style.fillOpacity" value={rounded(fillAlpha(style) * 100)} min={0} max={100} step={1} /> : null}
        {hasLine || hasArea ? <SwitchProperty label={t('lineShadow')} prop="clip.style.lineShadow" checked={Boolean(style.lineShadow)} /> : null}
        {(hasLine || hasArea) && style.lineShadow ? (
          <>
            <ColorProperty label={t('lineShadowColor')} prop="clip.style.lineShadowColor" value={style.lineShadowColor ?? '#061012'} />
            <NumberStepper label={t('lineShadowOpacity')} prop="clip.style.lineShadowOpacity" value={rounded(style.lineShadowOpacity ?? 38)} min={0} max={100} step={1} />
            <NumberStepper label={t('lineShadowSize')} prop="clip.style.lineShadowSize" value={rounded(style.lineShadowSize ?? 5)} min={1} max={18} step={1} />
          </>
        ) : null}
      </div>
      <SectionHead title={t('labelStyle')} hint={t('labelStyleHint')} />
      <div className="property-section">
        <SelectProperty label={t('labelFont')} prop="clip.labelStyle.font" value={labelStyle.font} options={labelFontList.map((font) => [font.id, font.label] as const)} />
        <ColorProperty label={t('labelColor')} prop="clip.labelStyle.color" value={labelStyle.color} />
        <NumberStepper label={t('labelSize')} prop="clip.labelStyle.size" value={rounded(labelStyle.size)} min={10} max={36} step={1} />
        <SwitchProperty label={t('labelBackground')} prop="clip.labelStyle.showBackground" checked={labelStyle.showBackground} />
        <ColorProperty label={t('labelBackgroundColor')} prop="clip.labelStyle.backgroundColor" value={labelStyle.backgroundColor} />
        <ColorProperty label={t('labelOutlineColor')} prop="clip.labelStyle.outlineColor" value={labelStyle.outlineColor} />
        <NumberStepper label={t('labelOutlineWidth')} prop="clip.labelStyle.outlineWidth" value={rounded(labelStyle.outlineWidth)} min={0} max={8} step={1} />
      </div>
    </>
  );
}

export function OverlayClipAnimationPanel({ clip, assets, overlays, t }: OverlayPanelProps) {
  const animation = overlays.getCompatibleOverlayAnimation(clip) ?? defaultOverlayAnimation();
  const kinds = overlays.getOverlayClipGeometryKinds(clip);
  const marker = clip.style?.routeMarker ?? { mode: 'default', scale: 1 };
  const markerMode = marker.mode ?? 'default';
  const assetKind = markerMode === 'model' ? 'model' : 'image';
  return (
    <>
      <SectionHead title={t('animation')} />
      <div className="animation-picker">
        {overlays.getCompatibleOverlayAnimationPresets(clip).map((preset) => {
          const label = textOr(t, `animationPreset.${preset.id}.label`, preset.label);
          const description = textOr(t, `animationPreset.${preset.id}.description`, preset.description);
          return (
            <OptionButton
              key={preset.id}
              className="animation-preset"
              prop="clip.animation.preset"
              value={preset.id}
              active={animation.preset === preset.id}
              title={description}
              ariaLabel={`${label}: ${description}`}
            >
              <AnimationPresetPreview presetId={preset.id} />
              <b>{label}</b>
            </OptionButton>
          );
        })}
      </div>
      <SectionHead title={t('customStyle')} />
      <div className="property-section">
        <NumberStepper label={t('speed')} prop="clip.animation.speed" value={fixed(animation.speed, 2)} min={0.25} max={3} step={0.05} />
        <NumberStepper label={t('intensity')} prop="clip.animation.intensity" value={fixed(animation.intensity, 2)} min={0} max={1} step={0.05} />
      </div>
      {animation.preset === 'route-trace' && kinds.includes('line') ? (
        <>
          <SectionHead title={t('routeMarker')} hint={t('routeMarkerHint')} />
          <div className="property-section">
            <SelectProperty
              label={t('routeMarkerSource')}
              prop="clip.style.routeMarker.mode"
              value={markerMode}
              options={[
                ['default', t('defaultMarker')],
                ['image', t('imageAsset')],
                ['model', t('modelAsset')],
              ]}
            />
            {markerMode === 'image' || markerMode === 'model' ? (
              <SelectProperty
                label={t('asset')}
                prop="clip.style.routeMarker.assetId"
                value={marker.assetId ?? ''}
                options={[['', t('selectAsset')], ...assets.filter((asset) => asset.kind === assetKind).map((asset) => [asset.id, asset.name] as const)]}
              />
            ) : null}
            <NumberStepper label={t('scale')} prop="clip.style.routeMarker.scale" value={String(marker.scale ?? 1)} min={0.2} max={8} step={0.1} />
            {markerMode === 'model' ? (
              <NumberStepper label={t('routeMarkerHeadingOffset')} prop="clip.style.routeMarker.headingOffset" value={String(marker.headingOffset ?? 0)} min={-180} max={180} step={5} />
            ) : null}
          </div>
        </>
      ) : null}
    </>
  );
}
