// The small drawings on the overlay preset buttons: a style preset in its own
// colours (a marker, an area blob or a stroke), and an animation preset as a
// tiny loop in the accent colour, moved by the stylesheet.
import { useId, type ReactNode } from 'react';
import type { OverlayStylePreset } from '../../model/timeline/overlayCatalogue';
import { clamp } from '../../model/numeric';

/** The stroke alpha of a preview: the preset's opacity, never fainter than 0.35. */
export const previewAlpha = (preset: Pick<OverlayStylePreset, 'opacity'>) => clamp(preset.opacity / 100, 0.35, 1);

/** The fill alpha at the rim of an area preview. */
export const previewFillAlpha = (preset: Pick<OverlayStylePreset, 'opacity' | 'fillOpacity'>) =>
  clamp(preset.fillOpacity !== undefined ? preset.fillOpacity / 100 : previewAlpha(preset) * 0.56, 0, 1);

/** The width of a solid or dashed line preview. */
export const previewLineWidth = (preset: Pick<OverlayStylePreset, 'width'>) => clamp(preset.width, 1.5, 4.5);

const DASHES: Record<string, string | undefined> = { dashed: '7 4', 'long-dash': '13 4', dotted: '1 4', 'dash-dot': '9 3 1 3' };

function LinePreview({ preset, alpha }: { preset: OverlayStylePreset; alpha: number }) {
  const main = preset.stroke;
  const second = preset.lineSecondaryColor ?? preset.fill;
  const pattern = preset.linePattern ?? 'solid';
  if (pattern === 'road') {
    return (
      <g strokeOpacity={alpha} strokeLinecap="round">
        <line x1={3} y1={12} x2={33} y2={12} stroke={main} strokeWidth={7} />
        <line x1={3} y1={12} x2={33} y2={12} stroke={second} strokeWidth={3.6} />
      </g>
    );
  }
  if (pattern === 'railway') {
    return (
      <g strokeOpacity={alpha}>
        <line x1={3} y1={9.5} x2={33} y2={9.5} stroke={main} strokeWidth={1.2} />
        <line x1={3} y1={14.5} x2={33} y2={14.5} stroke={main} strokeWidth={1.2} />
        {[6, 11, 16, 21, 26, 31].map((x) => (
          <line key={x} x1={x} y1={7} x2={x} y2={17} stroke={second} strokeWidth={1.5} />
        ))}
      </g>
    );
  }
  if (pattern === 'double') {
    return (
      <g strokeOpacity={alpha} strokeLinecap="round" stroke={main} strokeWidth={2}>
        <line x1={3} y1={9.5} x2={33} y2={9.5} />
        <line x1={3} y1={14.5} x2={33} y2={14.5} />
      </g>
    );
  }
  return (
    <line x1={3} y1={12} x2={33} y2={12} stroke={main} strokeOpacity={alpha} strokeLinecap="round" strokeWidth={previewLineWidth(preset)} strokeDasharray={DASHES[pattern]} />
  );
}

function AreaPreview({ preset, alpha, gradientId }: { preset: OverlayStylePreset; alpha: number; gradientId: string }) {
  const effect = preset.effect ?? 'solid';
  const feather = effect === 'feather-gradient';
  const water = effect.startsWith('water');
  const rim = feather ? 0.08 : previewFillAlpha(preset);
  return (
    <>
      <defs>
        <radialGradient id={`${gradientId}-r`} cx="50%" cy="48%" r="62%">
          <stop offset="0%" stopColor={preset.fill} stopOpacity={alpha} />
          <stop offset="100%" stopColor={preset.fill} stopOpacity={rim} />
        </radialGradient>
        <linearGradient id={`${gradientId}-w`} x1="0" y1="0" x2="1" y2="1">
          <stop offset="0%" stopColor="#d6fbff" stopOpacity={0.86} />
          <stop offset="42%" stopColor={preset.fill} stopOpacity={alpha} />
          <stop offset="100%" stopColor={preset.stroke} stopOpacity={0.62} />
        </linearGradient>
      </defs>
      <path
        d="M5.5 12.5 C5 7.5 10.5 6.2 15.5 7 C19.5 5.6 26.5 5.8 30 8.6 C32.6 11 31.4 15.6 27.4 17 C22.6 18.6 17.2 17.2 12.8 17.8 C8.4 18.4 5.8 16.4 5.5 12.5 Z"
        fill={`url(#${gradientId}-${water ? 'w' : 'r'})`}
        stroke={preset.stroke}
        strokeWidth={clamp(preset.width, 1, 4)}
        strokeOpacity={feather ? 0.18 : 0.88}
      />
      {water ? <path d="M8 12.5 C12 10.5 15 14.5 19 12.5 S26 10.5 29 12.5" fill="none" stroke="#e9feff" strokeWidth={1.1} strokeOpacity={0.78} /> : null}
    </>
  );
}

function MarkerPreview({ preset, alpha }: { preset: OverlayStylePreset; alpha: number }) {
  const { fill, stroke } = preset;
  const marker = preset.marker ?? 'dot';
  const shape = { fill, stroke, opacity: alpha };
  switch (marker) {
    case 'label-only':
      return (
        <g>
          <text x={18} y={14} textAnchor="middle" fontSize={8.5} fontWeight={800} fill={fill} stroke="#000" strokeWidth={0.7} paintOrder="stroke">
            Aa
          </text>
          <line x1={11} y1={17} x2={25} y2={17} stroke={fill} strokeWidth={1.4} strokeOpacity={0.72} />
        </g>
      );
    case 'pin':
    case 'pulse-pin':
      return (
        <g>
          {marker === 'pulse-pin' ? <circle cx={18} cy={10} r={8} fill="none" stroke={fill} strokeWidth={1.3} strokeOpacity={0.32} /> : null}
          <path d="M18 22 C14 16 11.5 13.5 11.5 10 A6.5 6.5 0 0 1 24.5 10 C24.5 13.5 22 16 18 22 Z" {...shape} strokeWidth={1.6} />
          <circle cx={18} cy={10} r={2.4} fill={stroke} opacity={0.9} />
        </g>
      );
    case 'flag':
      return (
        <g>
          <line x1={13} y1={4} x2={13} y2={21} stroke={stroke} strokeWidth={2} />
          <path d="M13 5 L25 5 L21.5 9 L25 13 L13 13 Z" {...shape} strokeWidth={1.4} />
        </g>
      );
    case 'star':
      return <path d="M18 4.2 L20.1 9.4 L25.6 9.6 L21.3 13 L22.8 18.4 L18 15.4 L13.2 18.4 L14.7 13 L10.4 9.6 L15.9 9.4 Z" {...shape} strokeWidth={1.8} />;
    case 'warning':
      return (
        <g>
          <path d="M18 4 L26.5 19.5 L9.5 19.5 Z" {...shape} strokeWidth={1.8} strokeLinejoin="round" />
          <line x1={18} y1={9} x2={18} y2={14.5} stroke={stroke} strokeWidth={2} />
          <circle cx={18} cy={17} r={1.1} fill={stroke} />
        </g>
      );
    case 'camera':
      return (
        <g>
          <path d="M9 8 L14 8 L15.5 6 L20.5 6 L22 8 L27 8 L27 19 L9 19 Z" {...shape} strokeWidth={1.7} />
          <circle cx={18} cy={13.5} r={3.3} fill="none" stroke={stroke} strokeWidth={1.8} />
        </g>
      );
    case 'target':
    case 'focus-ring':
    case 'radar':
      return (
        <g>
          <circle cx={18} cy={12} r={8} fill="none" stroke={fill} strokeWidth={1.6} strokeOpacity={marker === 'radar' ? 0.38 : 0.7} />
          <circle cx={18} cy={12} r={4.4} fill="none" stroke={stroke} strokeWidth={1.4} strokeOpacity={0.8} />
          <circle cx={18} cy={12} r={2} fill={fill} />
          {marker === 'radar' ? <line x1={18} y1={12} x2={24} y2={6.5} stroke={fill} strokeWidth={1.5} strokeOpacity={0.9} /> : null}
        </g>
      );
    case 'cone':
    case 'lift-column':
      return (
        <g>
          <ellipse cx={18} cy={19.5} rx={7} ry={2} fill={fill} opacity={0.32} />
          {marker === 'lift-column' ? <rect x={16} y={3} width={4} height={16} fill={fill} opacity={0.22} /> : null}
          <path d="M11.5 6 L24.5 6 L18 19 Z" {...shape} strokeWidth={1.6} />
        </g>
      );
    case 'fire':
    case 'smoke':
    case 'fire-smoke': {
      const puff = <path d="M10 17 A4 4 0 0 1 12.5 10 A5 5 0 0 1 22 9 A4 4 0 0 1 26 17 Z" fill={marker === 'fire-smoke' ? '#dfe8ea' : fill} opacity={marker === 'fire-smoke' ? 0.55 : alpha} />;
      const flame = <path d="M18 21 C13.5 21 12 17.5 13.5 14 C14.5 11.5 16.5 10 16 6 C19.5 8 20 10.5 19.5 12.5 C21 11.5 21.5 10 21.5 9 C24 12 24.5 15 23.5 17.5 C22.5 20 20.5 21 18 21 Z" {...shape} strokeWidth={1} />;
      if (marker === 'smoke') return puff;
      if (marker === 'fire') return flame;
      return (
        <g>
          {puff}
          {flame}
        </g>
      );
    }
    default:
      return (
        <g>
          <circle cx={18} cy={12} r={7} {...shape} strokeWidth={1.8} />
          <circle cx={18} cy={12} r={2.2} fill={stroke} opacity={0.72} />
        </g>
      );
  }
}

export function StylePresetPreview({ preset }: { preset: OverlayStylePreset }) {
  const gradientId = `preset-${useId().replace(/:/g, '')}`;
  const alpha = previewAlpha(preset);
  let drawing: ReactNode;
  if (preset.kinds.includes('point')) drawing = <MarkerPreview preset={preset} alpha={alpha} />;
  else if (preset.kinds.includes('area')) drawing = <AreaPreview preset={preset} alpha={alpha} gradientId={gradientId} />;
  else drawing = <LinePreview preset={preset} alpha={alpha} />;
  return (
    <svg className="style-preset-preview" viewBox="0 0 36 24" aria-hidden="true">
      {drawing}
    </svg>
  );
}

const WAVE = 'M1 15 C8 5 14 5 20 11 S32 17 39 7';

export function AnimationPresetPreview({ presetId }: { presetId: string }) {
  let drawing: ReactNode;
  if (presetId === 'point-pulse' || presetId === 'point-beacon') {
    drawing = (
      <>
        <circle className="preview-ring" cx={20} cy={11} r={7} />
        {presetId === 'point-beacon' ? <circle className="preview-ring preview-ring-delay" cx={20} cy={11} r={7} /> : null}
        <circle className="preview-point" cx={20} cy={11} r={2.8} />
      </>
    );
  } else if (presetId.startsWith('area-')) {
    drawing = (
      <>
        {presetId === 'area-center-glow' ? <circle className="preview-area-glow" cx={20} cy={11} r={5} /> : null}
        <path className="preview-area" d="M11 6 L20 3 L29 5.5 L32 12 L27 18.5 L16 19 L9 13 Z" />
        {presetId === 'area-ripple' ? (
          <>
            <ellipse className="preview-area-ripple" cx={20} cy={11} rx={9} ry={6} />
            <ellipse className="preview-area-ripple preview-area-ripple-delay" cx={20} cy={11} rx={4.5} ry={3} />
          </>
        ) : null}
      </>
    );
  } else if (presetId === 'label-pop') {
    drawing = (
      <g className="preview-label">
        <rect x={9} y={3} width={22} height={12} rx={2} />
        <path d="M18 15 L20 18.5 L22 15 Z" />
        <text x={20} y={11.5} textAnchor="middle">
          Aa
        </text>
      </g>
    );
  } else {
    drawing = (
      <>
        <path className="preview-line-base" d={WAVE} />
        {presetId !== 'none' ? <path className="preview-line-motion" d={WAVE} pathLength={40} /> : null}
        {presetId === 'route-trace' ? <circle className="preview-route-marker" cx={1} cy={15} r={2.2} /> : null}
        {presetId === 'line-comet' ? <circle className="preview-comet-marker" cx={1} cy={15} r={2.1} /> : null}
      </>
    );
  }
  return (
    <svg className={`animation-preset-preview preview-${presetId}`} viewBox="0 0 40 22" aria-hidden="true">
      {drawing}
    </svg>
  );
}
