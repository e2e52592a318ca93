// Turns every overlay clip of the timeline into entities on the globe and
// keeps them in step with it: one GeoJSON data source per clip for the
// asset's own geometry, extra entities tagged with a role (shadows,
// boundaries, animated copies, icons, labels, the route trace and its
// marker), particle systems for fire and smoke markers, and a visibility
// rule that shows each entity only while its clip is on screen and its role
// suits the clip's style and animation. Edits re-apply properties in place.
import type * as CesiumTypes from 'cesium';
import { localFileUrl } from '../../bridge';
import { assetFileAddress } from '../../model/assetAddress';
import { createFrameGuard } from '../globe/frameGuard';
import {
  assetText,
  createOverlayCompatibility,
  defaultOverlayLabelStyle,
  getClipLabelMode,
  getClipLabelStyle,
  createOverlayLabelFont,
  isAnimatedPointMarker,
  isIconMarker,
  isInLabelWindow,
  isPointParticleStyle,
  lineShadowSpec,
  markerOf,
  overlayLabelText,
  parseAssetGeoJson,
  positiveWidth,
  routeMarkerSpec,
  routeProgress,
  type OverlayAnimation,
  type OverlayAssetRecord,
  type OverlayStyle,
  type StyledClip,
} from '../../model/timeline/overlayCatalogue';
import { createOverlayLabelFactory, entityLabelProperties, entityProperty } from './clipLabels';
import { geoJsonFeatures, geometryLines, geometryPoints, lineSampler, longestLine, polygonRings, traceSplit, type Line } from '../../model/geojson';
import { iconSize, markerImage, routePinImage } from './markerImages';
import {
  animatedLineMaterial,
  applyLabelTextStyle,
  areaMaterial,
  boundaryLineMaterial,
  cssColor,
  iconScaleProperty,
  labelBackgroundProperty,
  labelFillColorProperty,
  labelScaleProperty,
  lineMaterialFor,
  pointColorProperty,
  pointSizeProperty,
} from './materials';
import { fillAlpha, strokeAlpha } from '../../model/numeric';
import { roleShows, type OverlayRole } from './overlayRoles';
import { createPointParticleManager, type ParticleViewer } from './pointParticles';

type Entity = CesiumTypes.Entity;
type DataSource = CesiumTypes.DataSource;

export interface OverlayTrack<C extends StyledClip = StyledClip> {
  id: string;
  name: string;
  visible: boolean;
  clips: C[];
}

/** The members of the viewer that the renderer uses. */
export interface OverlayViewer extends ParticleViewer {
  dataSources: { add(source: DataSource): Promise<DataSource>; remove(source: DataSource, destroy?: boolean): boolean };
  entities: { add(entity: Entity): Entity; remove(entity: Entity): boolean };
  scene: ParticleViewer['scene'] & { requestRender(): void; pick(position: CesiumTypes.Cartesian2): unknown };
  flyTo(target: Entity[], options?: { duration?: number }): Promise<boolean>;
}

export interface OverlayRendererDeps<C extends StyledClip = StyledClip> {
  assets: readonly OverlayAssetRecord[];
  overlayTracks: readonly OverlayTrack<C>[];
  viewer: OverlayViewer;
  getCurrentTimelineTime(): number;
  findOverlayTrack?(trackId: string): OverlayTrack<C> | undefined;
  setStatus(text: string): void;
  /** The local-file address of a path (the bridge's by default). */
  localFileUrl?(path: string): string;
}

const PLACEHOLDER_LINE = [86.92, 27.98, 91.1, 29.65, 96.5, 31.2];
const PLACEHOLDER_POLYGON = [80.8, 27.2, 83.4, 35, 96, 38, 102.4, 31.5, 93.2, 26.6];

const WATER_EFFECTS = new Set(['water-surface', 'water-visual']);

export function createOverlayRenderer<C extends StyledClip>(deps: OverlayRendererDeps<C>) {
  const { viewer, assets } = deps;
  const toLocalUrl = deps.localFileUrl ?? localFileUrl;
  const compatibility = createOverlayCompatibility(assets);
  const entitiesByClip = new Map<string, Entity[]>();
  const sourcesByClip = new Map<string, DataSource[]>();
  const generations = new Map<string, number>();
  const roles = new WeakMap<Entity, OverlayRole>();
  const particles = createPointParticleManager({ assets, viewer });
  const setEntityRole = (entity: Entity, role: OverlayRole) => void roles.set(entity, role);
  const labels = createOverlayLabelFactory({ assets, setEntityRole });

  const roleOf = (entity: Entity): OverlayRole => roles.get(entity) ?? 'base';
  const findAsset = (id: string | undefined) => (id ? assets.find((asset) => asset.id === id) : undefined);
  const findTrack = (trackId: string) => deps.findOverlayTrack?.(trackId) ?? deps.overlayTracks.find((track) => track.id === trackId);
  const styleOf = (clip: StyledClip): OverlayStyle => clip.style ?? {};
  const strokeColor = (style: OverlayStyle) => cssColor(style.stroke, strokeAlpha(style));

  const assetFileUrl = (asset: OverlayAssetRecord | undefined): string => assetFileAddress(asset, deps.setStatus, toLocalUrl);

  const isActive = (clip: StyledClip, t: number): boolean => {
    const track = findTrack(clip.trackId);
    return Boolean(track?.visible) && clip.visible !== false && clip.start <= t && t <= clip.start + clip.duration;
  };

  const entityShows = (clip: StyledClip, animation: OverlayAnimation, entity: Entity, t: number): boolean => {
    const style = styleOf(clip);
    return roleShows(
      roleOf(entity),
      {
        preset: animation.preset,
        effect: style.effect || 'solid',
        marker: markerOf(style),
        lineShadow: style.lineShadow === true,
        inLabelWindow: isInLabelWindow(clip, t),
      },
      {
        hasPointGraphic: Boolean(entity.point || entity.billboard),
        labelText: () => lineLabelText(clip, entity),
      },
    );
  };

  const lineLabelText = (clip: StyledClip, entity: Entity): string => {
    const token = entityProperty(entity, 'lineLabelToken');
    if (typeof token === 'string' && token !== '') return token;
    return labels.resolveClipLabelText(clip, entityLabelProperties(entity));
  };

  // --- Building ------------------------------------------------------------

  // What the build steps of the clip being built have put into the viewer, so that
  // a step that throws takes back the entities of the steps before it and its own.
  let builtSoFar: Entity[] | null = null;

  const add = (entity: Entity, role: OverlayRole): Entity => {
    entity.show = false;
    setEntityRole(entity, role);
    viewer.entities.add(entity);
    builtSoFar?.push(entity);
    return entity;
  };

  const groundPolyline = (positions: number[] | CesiumTypes.CallbackProperty, width: number, material: CesiumTypes.MaterialProperty, zIndex?: number) => ({
    positions: Array.isArray(positions) ? Cesium.Cartesian3.fromDegreesArray(positions) : positions,
    width,
    material,
    clampToGround: true,
    ...(zIndex === undefined ? {} : { zIndex }),
  });

  const flat = (line: Line): number[] => line.flat();

  /** Every line of every feature and every ring of it, as flat position lists. */
  const featureLinesAndRings = (value: unknown): number[][] =>
    geoJsonFeatures(value).flatMap((feature) => [...geometryLines(feature.geometry).map(flat), ...polygonRings(feature.geometry)]);

  const shadowMaterial = (style: OverlayStyle) => {
    const spec = lineShadowSpec(style);
    return { width: spec.width, material: new Cesium.ColorMaterialProperty(cssColor(spec.color, spec.alpha)) };
  };

  const buildLineShadows = (value: unknown, clip: StyledClip): Entity[] => {
    const { width, material } = shadowMaterial(styleOf(clip));
    return featureLinesAndRings(value)
      .filter((positions) => positions.length >= 4)
      .map((positions) => add(new Cesium.Entity({ polyline: groundPolyline(positions, width, material) }), 'line-shadow'));
  };

  const buildBoundaries = (value: unknown, clip: StyledClip): Entity[] => {
    const style = styleOf(clip);
    return polygonRings(value).map((ring) =>
      add(new Cesium.Entity({ polyline: groundPolyline(ring, positiveWidth(style.width), new Cesium.ColorMaterialProperty(strokeColor(style))) }), 'style-boundary'),
    );
  };

  const buildLineAnimations = (value: unknown, clip: StyledClip): Entity[] => {
    const animation = compatibility.getCompatibleOverlayAnimation(clip);
    const width = Math.max(2, positiveWidth(styleOf(clip).width) * 0.72);
    return featureLinesAndRings(value)
      .filter((positions) => positions.length >= 4)
      .map((positions) => add(new Cesium.Entity({ polyline: groundPolyline(positions, width, animatedLineMaterial(clip, animation), 2) }), 'line-animation'));
  };

  const buildPointIcons = (value: unknown, clip: StyledClip): Entity[] => {
    const style = styleOf(clip);
    const size = iconSize(style);
    const image = markerImage(style);
    return geoJsonFeatures(value)
      .flatMap((feature) => geometryPoints(feature.geometry))
      .map(([lon, lat]) =>
        add(
          new Cesium.Entity({
            position: Cesium.Cartesian3.fromDegrees(lon, lat),
            billboard: {
              image,
              width: size.width,
              height: size.height,
              pixelOffset: new Cesium.Cartesian2(size.offsetX, size.offsetY),
              heightReference: Cesium.HeightReference.CLAMP_TO_GROUND,
              disableDepthTestDistance: Number.POSITIVE_INFINITY,
            },
          }),
          'style-point-icon',
        ),
      );
  };

  const buildLabels = (value: unknown, clip: StyledClip): Entity[] =>
    labels.createGeoJsonLabelEntities(value, clip).map((entity) => add(entity, roleOf(entity)));

  /** A route pin billboard or the marker asset's image or model, per the clip's route marker. */
  const applyRouteMarkerGraphics = (entity: Entity, clip: StyledClip, sampler: ReturnType<typeof lineSampler>, progress: () => number) => {
    const style = styleOf(clip);
    const spec = routeMarkerSpec(style);
    const asset = findAsset(spec.assetId);
    const url = assetFileUrl(asset);
    const kind = assetText(asset, 'kind');
    if (spec.mode === 'model' && kind === 'model' && url) {
      entity.model = new Cesium.ModelGraphics({
        uri: url,
        scale: spec.scale,
        minimumPixelSize: Math.round(22 * spec.scale),
        heightReference: Cesium.HeightReference.CLAMP_TO_GROUND,
      });
      const headingOffset = Cesium.Math.toRadians(spec.headingOffset);
      entity.orientation = new Cesium.CallbackProperty(() => {
        const { position, bearing } = sampler.sampleWithBearing(progress());
        const origin = Cesium.Cartesian3.fromDegrees(position[0], position[1], 0);
        return Cesium.Transforms.headingPitchRollQuaternion(origin, new Cesium.HeadingPitchRoll(bearing + headingOffset, 0, 0));
      }, false);
      entity.billboard = new Cesium.BillboardGraphics({
        show: false,
        image: routePinImage(style.stroke),
        width: 28,
        height: 34,
        pixelOffset: new Cesium.Cartesian2(0, -14),
      });
      return;
    }
    const imageMode = spec.mode === 'image' && kind === 'image' && url !== '';
    const s = spec.scale;
    const [width, height] = imageMode ? [Math.round(36 * s), Math.round(36 * s)] : [Math.round(28 * s), Math.round(34 * s)];
    entity.billboard = new Cesium.BillboardGraphics({
      image: imageMode ? url : routePinImage(style.stroke),
      width,
      height,
      pixelOffset: new Cesium.Cartesian2(0, imageMode ? -height / 2 : -0.42 * height),
      heightReference: Cesium.HeightReference.CLAMP_TO_GROUND,
      disableDepthTestDistance: Number.POSITIVE_INFINITY,
    });
    if (entity.model) entity.model.show = new Cesium.ConstantProperty(false);
    else entity.model = new Cesium.ModelGraphics({ show: false });
  };

  const routeMarkerUpdaters = new WeakMap<Entity, () => void>();

  const buildRouteTrace = (value: unknown, clip: StyledClip): Entity[] => {
    const line = longestLine(value);
    if (line.length < 2) return [];
    const sampler = lineSampler(line);
    const progress = () => routeProgress(clip, deps.getCurrentTimelineTime());
    // The pieces the trace has passed are static geometry shown by a flag; only
    // the tail is rebuilt, and only when the progress moves.
    const split = traceSplit(line);
    let lastProgress = Number.NaN;
    let lastTail: CesiumTypes.Cartesian3[] = [];
    const tail = () => {
      const p = progress();
      if (p !== lastProgress) {
        lastProgress = p;
        lastTail = Cesium.Cartesian3.fromDegreesArray(split.tail(p).flat());
      }
      return lastTail;
    };
    const tailShows = new Cesium.CallbackProperty(() => tail().length >= 2, false);
    const style = styleOf(clip);
    const shadow = shadowMaterial(style);
    const width = positiveWidth(style.width);
    const lineMaterial = lineMaterialFor(style);
    const traced = (positions: number[] | CesiumTypes.CallbackProperty, role: 'route-trace' | 'route-trace-shadow', show: CesiumTypes.CallbackProperty) =>
      add(
        new Cesium.Entity({
          polyline: {
            ...(role === 'route-trace' ? groundPolyline(positions, width, lineMaterial, 3) : groundPolyline(positions, shadow.width, shadow.material, 2)),
            show,
          },
        }),
        role,
      );
    const built: Entity[] = [];
    for (const role of ['route-trace', 'route-trace-shadow'] as const) {
      built.push(traced(new Cesium.CallbackProperty(tail, false), role, tailShows));
      for (const piece of split.pieces) {
        built.push(traced(piece.positions.flat(), role, new Cesium.CallbackProperty(() => progress() >= piece.endFraction, false)));
      }
    }
    const marker = new Cesium.Entity({
      position: new Cesium.CallbackPositionProperty(() => {
        const [lon, lat] = sampler.sample(progress());
        return Cesium.Cartesian3.fromDegrees(lon, lat, 0);
      }, false),
    });
    applyRouteMarkerGraphics(marker, clip, sampler, progress);
    routeMarkerUpdaters.set(marker, () => applyRouteMarkerGraphics(marker, clip, sampler, progress));
    built.push(add(marker, 'route-marker'));
    return built;
  };

  const buildPlaceholder = (clip: StyledClip, assetKind: string): Entity[] => {
    const style = styleOf(clip);
    if (assetKind === 'kml' || assetKind === 'gpx') {
      const line = add(
        new Cesium.Entity({ polyline: groundPolyline(PLACEHOLDER_LINE, positiveWidth(style.width), new Cesium.ColorMaterialProperty(strokeColor(style))) }),
        'label',
      );
      const point = add(
        new Cesium.Entity({
          position: Cesium.Cartesian3.fromDegrees(91.1, 29.65, 3800),
          point: { pixelSize: 11, color: strokeColor(style), outlineColor: Cesium.Color.WHITE, outlineWidth: 2 },
          label: labels.createOverlayLabelOptions(clip, overlayLabelText(clip.name), Cesium.VerticalOrigin.CENTER, [18, -18], [7, 4]),
        }),
        'base',
      );
      return [line, point];
    }
    return [
      add(
        new Cesium.Entity({
          polygon: {
            hierarchy: new Cesium.PolygonHierarchy(Cesium.Cartesian3.fromDegreesArray(PLACEHOLDER_POLYGON)),
            material: new Cesium.ColorMaterialProperty(cssColor(style.fill, fillAlpha(style))),
            outline: false,
            outlineColor: strokeColor(style),
          },
        }),
        'base',
      ),
    ];
  };

  const discard = (sources: DataSource[], entities: Entity[]) => {
    for (const source of sources) viewer.dataSources.remove(source, true);
    for (const entity of entities) viewer.entities.remove(entity);
  };

  const createOverlayEntitiesForClip = async (clip: C): Promise<Entity[]> => {
    const existing = entitiesByClip.get(clip.id);
    if (existing) return existing;
    const generation = (generations.get(clip.id) ?? 0) + 1;
    generations.set(clip.id, generation);
    const asset = findAsset(clip.assetId);
    const assetKind = asset ? assetText(asset, 'kind') || 'geojson' : 'geojson';
    const assetName = asset ? assetText(asset, 'name') : clip.name;
    const style = styleOf(clip);
    const list: Entity[] = [];
    const sources: DataSource[] = [];
    let failed = false;
    const text = assetText(asset, 'sourceText');
    if (text) {
      const added: Entity[] = [];
      try {
        const value: unknown = JSON.parse(text);
        const source = await Cesium.GeoJsonDataSource.load(value, {
          clampToGround: true,
          stroke: strokeColor(style),
          fill: cssColor(style.fill, fillAlpha(style)),
          strokeWidth: positiveWidth(style.width),
        });
        sources.push(source);
        await viewer.dataSources.add(source);
        for (const entity of source.entities.values) {
          entity.show = false;
          setEntityRole(entity, 'base');
          if (entity.polygon) entity.polygon.outline = new Cesium.ConstantProperty(false);
          list.push(entity);
        }
        // The steps below run without a wait in between, so only this clip's entities are noted.
        builtSoFar = added;
        list.unshift(...buildLineShadows(value, clip));
        list.push(...buildBoundaries(value, clip));
        list.push(...buildLineAnimations(value, clip));
        if (isIconMarker(markerOf(style))) list.push(...buildPointIcons(value, clip));
        list.push(...buildLabels(value, clip));
        list.push(...buildRouteTrace(value, clip));
      } catch (error) {
        failed = true;
        discard(sources, [...new Set([...list, ...added])]);
        sources.length = 0;
        list.length = 0;
        console.error('Failed to load GeoJSON asset', assetName, error);
        deps.setStatus(`GeoJSON load failed: ${assetName}`);
      } finally {
        builtSoFar = null;
      }
    }
    if (list.length === 0) {
      list.push(...buildPlaceholder(clip, assetKind));
      // A placeholder must never pass for the user's data: say so, naming the asset.
      if (!failed) {
        if (!asset) deps.setStatus(`Asset of ${clip.name} not found: showing a placeholder`);
        else if (!text) deps.setStatus(`${assetName} has no GeoJSON: showing a placeholder`);
        else deps.setStatus(`${assetName} has nothing to draw: showing a placeholder`);
      }
    }
    if (generations.get(clip.id) !== generation) {
      discard(sources, list);
      return [];
    }
    sourcesByClip.set(clip.id, sources);
    entitiesByClip.set(clip.id, list);
    syncOverlayClipStyle(clip);
    particles.ensurePointParticleSystems(clip);
    updateOverlayVisibility(deps.getCurrentTimelineTime());
    return list;
  };

  // --- Removing -----------------------------------------------------------------

  const removeOverlayEntities = (clipId: string) => {
    particles.removePointParticleSystems(clipId);
    discard(sourcesByClip.get(clipId) ?? [], entitiesByClip.get(clipId) ?? []);
    sourcesByClip.delete(clipId);
    entitiesByClip.delete(clipId);
    generations.set(clipId, (generations.get(clipId) ?? 0) + 1);
  };

  const clearAllOverlayEntities = () => {
    for (const clipId of new Set([...sourcesByClip.keys(), ...entitiesByClip.keys()])) removeOverlayEntities(clipId);
  };

  // --- Visibility -------------------------------------------------------------------

  const visibilityGuard = createFrameGuard('Overlays', deps.setStatus);
  const queryGuard = createFrameGuard('Overlay animation', deps.setStatus);

  const updateOverlayVisibility = (t: number) => {
    let changed = false;
    for (const track of deps.overlayTracks) {
      for (const clip of track.clips) {
        const active = isActive(clip, t);
        const list = entitiesByClip.get(clip.id);
        if (list) {
          const animation = compatibility.getCompatibleOverlayAnimation(clip);
          for (const entity of list) {
            const show = active && entityShows(clip, animation, entity, t);
            if (entity.show !== show) {
              entity.show = show;
              changed = true;
            }
          }
        }
        if (particles.setPointParticleClipVisible(clip, active && isPointParticleStyle(markerOf(clip.style)))) changed = true;
      }
    }
    if (changed) viewer.scene.requestRender();
  };

  // --- Styles ----------------------------------------------------------------------------

  const syncLabel = (entity: Entity, clip: StyledClip, animation: OverlayAnimation, role: OverlayRole) => {
    const label = entity.label;
    if (!label) return;
    if (role === 'label' || role === 'line-label') {
      const text = role === 'line-label' ? lineLabelText(clip, entity) : labels.resolveClipLabelText(clip, entityLabelProperties(entity));
      label.text = new Cesium.ConstantProperty(text);
      label.show = new Cesium.ConstantProperty(text !== '');
    }
    label.scale = toProperty(labelScaleProperty(animation));
    label.fillColor = toProperty(labelFillColorProperty(clip, animation));
    label.backgroundColor = toProperty(labelBackgroundProperty(clip, animation));
    applyLabelTextStyle(label, clip);
  };

  /**
   * The point icons a restyle adds to a clip already built. When building them
   * throws, the icons added so far leave the viewer and the rest of the restyle goes on.
   */
  const buildRestyleIcons = (value: unknown, clip: C): Entity[] => {
    const added: Entity[] = [];
    builtSoFar = added;
    try {
      return buildPointIcons(value, clip);
    } catch (error) {
      discard([], added);
      console.error('Failed to build point icons', clip.name, error);
      deps.setStatus(`Point icons failed: ${clip.name}`);
      return [];
    } finally {
      builtSoFar = null;
    }
  };

  const syncOverlayClipStyle = (clip: C) => {
    const list = entitiesByClip.get(clip.id);
    if (!list) return;
    const style = styleOf(clip);
    const animation = compatibility.getCompatibleOverlayAnimation(clip);
    const t = deps.getCurrentTimelineTime();
    const marker = markerOf(style);
    if (isIconMarker(marker) && !list.some((entity) => roleOf(entity) === 'style-point-icon')) {
      const value = parseAssetGeoJson(findAsset(clip.assetId));
      if (value !== null) list.push(...buildRestyleIcons(value, clip));
    }
    const active = isActive(clip, t);
    // Systems already showing take the new size and opacity now, not when they are next built.
    if (!particles.setPointParticleClipVisible(clip, active && isPointParticleStyle(marker))) particles.syncPointParticleStyle(clip);
    const width = positiveWidth(style.width);
    for (const entity of list) {
      const role = roleOf(entity);
      const shows = () => active && entityShows(clip, animation, entity, t);
      if (role === 'line-shadow' || role === 'route-trace-shadow') {
        entity.show = shows();
        if (entity.polyline) {
          const shadow = shadowMaterial(style);
          entity.polyline.material = shadow.material;
          entity.polyline.width = new Cesium.ConstantProperty(shadow.width);
        }
        continue;
      }
      if (role === 'line-animation') {
        entity.show = shows();
        if (entity.polyline) {
          entity.polyline.material = animatedLineMaterial(clip, animation);
          entity.polyline.width = new Cesium.ConstantProperty(Math.max(2, width * (animation.preset === 'line-scan' ? 0.9 : 0.72)));
        }
        continue;
      }
      if (role === 'style-point-icon') {
        entity.show = shows();
        const billboard = entity.billboard;
        if (billboard) {
          const size = iconSize(style);
          billboard.image = new Cesium.ConstantProperty(markerImage(style));
          billboard.scale = toProperty(iconScaleProperty(clip, animation));
          billboard.width = new Cesium.ConstantProperty(size.width);
          billboard.height = new Cesium.ConstantProperty(size.height);
          billboard.pixelOffset = new Cesium.ConstantProperty(new Cesium.Cartesian2(size.offsetX, size.offsetY));
        }
        continue;
      }
      if (role === 'route-marker') {
        routeMarkerUpdaters.get(entity)?.();
        continue;
      }
      if (role === 'style-boundary') entity.show = shows();
      if (entity.polyline) {
        entity.polyline.material = role === 'route-trace' ? lineMaterialFor(style) : boundaryLineMaterial(clip, animation);
        entity.polyline.width = new Cesium.ConstantProperty(width);
      }
      if (entity.polygon) {
        entity.polygon.material = areaMaterial(clip, animation, fillAlpha(style));
        entity.polygon.outlineColor = new Cesium.ConstantProperty(strokeColor(style));
      }
      if (entity.point) {
        entity.point.color = toProperty(pointColorProperty(clip, animation));
        entity.point.pixelSize = toProperty(pointSizeProperty(clip, animation));
        entity.point.outlineColor = new Cesium.ConstantProperty(Cesium.Color.WHITE);
      }
      syncLabel(entity, clip, animation, role);
    }
    viewer.scene.requestRender();
  };

  // --- Queries ---------------------------------------------------------------------------

  const hasActiveDynamicOverlay = (t: number): boolean =>
    deps.overlayTracks.some(
      (track) =>
        track.visible &&
        track.clips.some((clip) => {
          if (!isActive(clip, t)) return false;
          const style = styleOf(clip);
          const marker = markerOf(style);
          return (
            compatibility.getCompatibleOverlayAnimation(clip).preset !== 'none' ||
            isAnimatedPointMarker(marker) ||
            isPointParticleStyle(marker) ||
            WATER_EFFECTS.has(style.effect ?? '')
          );
        }),
    );

  const findOverlayClipIdForEntity = (entity: Entity): string | null => {
    for (const [clipId, list] of entitiesByClip) if (list.includes(entity)) return clipId;
    return null;
  };

  const selectOverlayClipIdFromScenePosition = (position: CesiumTypes.Cartesian2): string | null => {
    const picked: unknown = viewer.scene.pick(position);
    if (!picked || typeof picked !== 'object') return null;
    const id: unknown = Reflect.get(picked, 'id');
    if (id instanceof Cesium.Entity) return findOverlayClipIdForEntity(id);
    const primitive: unknown = Reflect.get(picked, 'primitive');
    const primitiveId: unknown = primitive && typeof primitive === 'object' ? Reflect.get(primitive, 'id') : undefined;
    return primitiveId instanceof Cesium.Entity ? findOverlayClipIdForEntity(primitiveId) : null;
  };

  const focusOverlayClipEntities = async (clip: C, entities: readonly Entity[]): Promise<void> => {
    const targets = entities.filter((e) => e.position || e.polyline || e.polygon || e.billboard || e.point || e.label);
    if (targets.length === 0) return;
    deps.setStatus(`Locating ${clip.name}`);
    try {
      await viewer.flyTo(targets, { duration: 1.05 });
      deps.setStatus(`Added ${clip.name} to ${findTrack(clip.trackId)?.name ?? 'overlay track'}`);
    } catch (error) {
      console.error('Failed to focus overlay clip', error);
      deps.setStatus(`Could not locate ${clip.name}`);
    }
  };

  return {
    createOverlayEntitiesForClip,
    removeOverlayEntities,
    clearAllOverlayEntities,
    // Both run on every frame of the render loop or from the clock: a failure is said once, never thrown there.
    updateOverlayVisibility: (t: number) => visibilityGuard(() => updateOverlayVisibility(t), undefined),
    syncOverlayClipStyle,
    hasActiveDynamicOverlay: (t: number) => queryGuard(() => hasActiveDynamicOverlay(t), false),
    focusOverlayClipEntities,
    selectOverlayClipIdFromScenePosition,
    findOverlayClipIdForEntity,
    getOverlayClipGeometryKinds: compatibility.getOverlayClipGeometryKinds,
    isOverlayAnimationPresetCompatible: compatibility.isOverlayAnimationPresetCompatible,
    getCompatibleOverlayAnimation: compatibility.getCompatibleOverlayAnimation,
    getCompatibleOverlayAnimationPresets: compatibility.getCompatibleOverlayAnimationPresets,
    getCompatibleOverlayStylePresets: compatibility.getCompatibleOverlayStylePresets,
    getClipLabelMode,
    getClipLabelStyle,
    defaultOverlayLabelStyle,
    createOverlayLabelFont,
    shouldShowClipLabel: labels.shouldShowClipLabel,
    isAnimatedPointMarker,
    isPointParticleStyle,
    hasVisiblePointParticleSystems: particles.hasVisiblePointParticleSystems,
    syncPointParticleMatrices: particles.syncPointParticleMatrices,
    /** The clip's entities as built (empty when none). */
    getOverlayClipEntities: (clipId: string): readonly Entity[] => entitiesByClip.get(clipId) ?? [],
    getEntityRole: roleOf,
    countPointParticleSystems: particles.countPointParticleSystems,
  };
}

export type OverlayRenderer = ReturnType<typeof createOverlayRenderer>;

/** A value or callback as a CesiumJS property. */
function toProperty<T>(value: T | CesiumTypes.CallbackProperty): CesiumTypes.Property {
  return value instanceof Cesium.CallbackProperty ? value : new Cesium.ConstantProperty(value);
}
