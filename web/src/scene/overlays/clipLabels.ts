// Labels of overlay clips: one text per point or area feature, and for lines
// the text spread along the line word by word (character by character for
// Chinese text), repeated on long lines.
import type * as CesiumTypes from 'cesium';
import { clipLabelText, createOverlayLabelFont, getClipLabelStyle, markerOf, type OverlayAssetRecord, type StyledClip } from '../../model/timeline/overlayCatalogue';
import { featureAnchors, lineLengthMeters, positionAlongLine, type Line } from '../../model/geojson';
import { cssColor } from './materials';
import { clamp } from '../../model/numeric';

export type LabelRole = 'label' | 'line-label';

type Properties = Record<string, unknown>;

const CJK = /[\u3400-\u9fff]/;

/** The words (or, for Chinese text, the characters) a line label is spread over. */
export function lineLabelTokens(text: string): string[] {
  const collapsed = text.trim().replace(/\s+/g, ' ');
  if (!collapsed) return [];
  if (CJK.test(collapsed)) return Array.from(collapsed).filter((ch) => ch.trim() !== '');
  return collapsed.split(' ');
}

/** Where each repeat of a line label sits: the fraction of the line of every token. */
export function lineLabelPlacements(routeLengthMeters: number, tokens: readonly string[]): number[][] {
  if (tokens.length === 0) return [];
  const needed = Math.max(4200, tokens.reduce((sum, token) => sum + Math.max(1, Array.from(token).length) * 900, 0));
  const repeats = Math.max(1, Math.min(6, Math.floor(routeLengthMeters / (needed * 2.7))));
  const groups: number[][] = [];
  for (let w = 0; w < repeats; w += 1) {
    const span = Math.min(0.72 / repeats, Math.max(0.12, tokens.length * 0.018));
    const centre = (w + 0.5) / repeats;
    const from = clamp(centre - span / 2, 0.04, 0.96);
    const to = clamp(centre + span / 2, 0.04, 0.96);
    const n = tokens.length;
    groups.push(n === 1 ? [centre] : tokens.map((_, j) => from + ((to - from) * j) / (n - 1)));
  }
  return groups;
}

/** Reads a property of an entity's bag at the present moment. */
export function entityProperty(entity: CesiumTypes.Entity, key: string): unknown {
  const bag = entity.properties;
  if (!bag || !bag.hasProperty(key)) return undefined;
  const values: unknown = bag.getValue(Cesium.JulianDate.now());
  return values && typeof values === 'object' ? Reflect.get(values, key) : undefined;
}

export function entityLabelProperties(entity: CesiumTypes.Entity): Properties {
  const value = entityProperty(entity, 'labelProperties');
  return value && typeof value === 'object' && !Array.isArray(value) ? (value as Properties) : {};
}

export function createOverlayLabelFactory(deps: {
  assets: readonly OverlayAssetRecord[];
  setEntityRole(entity: CesiumTypes.Entity, role: LabelRole): void;
}) {
  const resolveClipLabelText = (clip: StyledClip, properties: Properties | null | undefined) => clipLabelText(clip, properties, deps.assets);

  const createOverlayLabelOptions = (
    clip: StyledClip,
    text: string,
    verticalOrigin: CesiumTypes.VerticalOrigin,
    pixelOffset: [number, number],
    backgroundPadding: [number, number],
  ): CesiumTypes.LabelGraphics.ConstructorOptions => {
    const S = getClipLabelStyle(clip);
    return {
      text,
      show: text !== '',
      fillColor: cssColor(S.color, 1),
      outlineColor: cssColor(S.outlineColor, 1),
      outlineWidth: S.outlineWidth,
      style: S.outlineWidth > 0 ? Cesium.LabelStyle.FILL_AND_OUTLINE : Cesium.LabelStyle.FILL,
      font: createOverlayLabelFont(S),
      showBackground: S.showBackground,
      backgroundColor: cssColor(S.backgroundColor, S.showBackground ? 0.68 : 0),
      backgroundPadding: new Cesium.Cartesian2(...backgroundPadding),
      heightReference: Cesium.HeightReference.CLAMP_TO_GROUND,
      verticalOrigin,
      pixelOffset: new Cesium.Cartesian2(...pixelOffset),
      disableDepthTestDistance: Number.POSITIVE_INFINITY,
    };
  };

  const lineLabels = (clip: StyledClip, route: Line, text: string, properties: Properties, anchorNumber: number): CesiumTypes.Entity[] => {
    const tokens = lineLabelTokens(text);
    const entities: CesiumTypes.Entity[] = [];
    lineLabelPlacements(lineLengthMeters(route), tokens).forEach((fractions, w) => {
      fractions.forEach((fraction, index) => {
        const position = positionAlongLine(route, fraction);
        if (!position) return;
        const entity = new Cesium.Entity({
          name: `${clip.name} line label ${anchorNumber}.${w + 1}.${index + 1}`,
          show: false,
          position: Cesium.Cartesian3.fromDegrees(position[0], position[1]),
          properties: { labelProperties: properties, lineLabelToken: tokens[index] },
          label: createOverlayLabelOptions(clip, tokens[index], Cesium.VerticalOrigin.CENTER, [0, -10], [5, 3]),
        });
        deps.setEntityRole(entity, 'line-label');
        entities.push(entity);
      });
    });
    return entities;
  };

  const createGeoJsonLabelEntities = (value: unknown, clip: StyledClip): CesiumTypes.Entity[] => {
    const entities: CesiumTypes.Entity[] = [];
    featureAnchors(value).forEach((anchor, index) => {
      const number = index + 1;
      const text = resolveClipLabelText(clip, anchor.properties);
      if (anchor.kind === 'line' && anchor.route) {
        entities.push(...lineLabels(clip, anchor.route, text, anchor.properties, number));
        return;
      }
      const point = anchor.kind === 'point';
      const labelOnly = point && markerOf(clip.style) === 'label-only';
      const [origin, offset]: [CesiumTypes.VerticalOrigin, [number, number]] = labelOnly
        ? [Cesium.VerticalOrigin.CENTER, [0, 0]]
        : point
          ? [Cesium.VerticalOrigin.BOTTOM, [0, -42]]
          : [Cesium.VerticalOrigin.CENTER, [0, -12]];
      const entity = new Cesium.Entity({
        name: `${clip.name} label ${number}`,
        show: false,
        position: Cesium.Cartesian3.fromDegrees(anchor.lon, anchor.lat),
        properties: { labelProperties: anchor.properties },
        label: createOverlayLabelOptions(clip, text, origin, offset, [7, 4]),
      });
      deps.setEntityRole(entity, 'label');
      entities.push(entity);
    });
    return entities;
  };

  return {
    createGeoJsonLabelEntities,
    createOverlayLabelOptions,
    resolveClipLabelText,
    shouldShowClipLabel: (clip: StyledClip, properties: Properties | null | undefined) => resolveClipLabelText(clip, properties) !== '',
  };
}

export type OverlayLabelFactory = ReturnType<typeof createOverlayLabelFactory>;
