// The roles of an overlay clip's entities and the rule that says when an
// entity of each role shows while its clip is on screen.
import { isIconMarker, isPointParticleStyle } from '../../model/timeline/overlayCatalogue';

export type OverlayRole =
  | 'base'
  | 'line-shadow'
  | 'style-boundary'
  | 'line-animation'
  | 'style-point-icon'
  | 'label'
  | 'line-label'
  | 'route-trace-shadow'
  | 'route-trace'
  | 'route-marker';

export const LINE_ANIMATION_PRESETS: ReadonlySet<string> = new Set([
  'line-flow',
  'line-march',
  'line-comet',
  'line-reverse-flow',
  'line-pulse',
  'line-scan',
  'area-boundary-flow',
]);

export interface RoleContext {
  /** The effective animation preset (after the geometry check). */
  preset: string;
  effect: string;
  marker: string;
  lineShadow: boolean;
  inLabelWindow: boolean;
}

export interface EntityFacts {
  /** The entity draws a point or billboard. */
  hasPointGraphic: boolean;
  /** The text a label entity would show (its token, or the clip's text for its feature). */
  labelText(): string;
}

/** Whether an entity of this role shows, given that its clip is active. */
export function roleShows(role: OverlayRole, ctx: RoleContext, facts: EntityFacts): boolean {
  const trace = ctx.preset === 'route-trace';
  const feathered = ctx.effect === 'feather-gradient';
  switch (role) {
    case 'base':
      if (trace) return false;
      if (!facts.hasPointGraphic) return true;
      return !isPointParticleStyle(ctx.marker) && ctx.marker !== 'label-only' && !isIconMarker(ctx.marker);
    case 'line-shadow':
      return !trace && !feathered && ctx.lineShadow;
    case 'style-boundary':
      return !trace && ctx.preset !== 'area-boundary-flow' && !feathered;
    case 'line-animation':
      return LINE_ANIMATION_PRESETS.has(ctx.preset);
    case 'style-point-icon':
      return !trace && isIconMarker(ctx.marker);
    case 'label':
      return !trace && ctx.inLabelWindow;
    case 'line-label':
      return !trace && ctx.inLabelWindow && facts.labelText() !== '';
    case 'route-trace-shadow':
      return trace && ctx.lineShadow;
    case 'route-trace':
    case 'route-marker':
      return trace;
  }
}
