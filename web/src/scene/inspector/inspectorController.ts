// The inspector: shows the selected timeline item's properties on up to three
// tabs and applies every edit raised by its controls. Each control names its
// field in `data-prop`; the field is written only through the writer table of
// the selection's kind, so no attribute text ever becomes an object path.
import type { AudioClip } from '../../kit/audio/audioRuntime';
import type { ProjectAsset } from '../../model/projectAsset';
import type { ScreenClip } from '../../model/screen/screenElements';
import type { CameraKeyframe } from '../../model/keyframes';
import { isRouteClip as clipHasRoute } from '../camera/routeFollow';
import { isOverlayStylePresetActive as presetMatchesStyle, type OverlayCompatibility, type OverlayStyle, type OverlayStylePreset } from '../../model/timeline/overlayCatalogue';
import type { OverlayClip, ResolvedSelection, TimelineClip } from '../../model/timeline/timelineModel';
import { CAMERA_WRITERS } from './cameraWriters';
import { AUDIO_WRITERS, EFFECT_WRITERS } from './effectAudioWriters';
import { isInspectorTabId, tabIdsFor, TIMELINE_VISIBLE_PROPERTIES, type InspectorTabId } from './inspectorTabs';
import { mountInspectorView, type InspectorViewProps } from './InspectorView';
import { isOverlayLabelProperty, OVERLAY_WRITERS } from './overlayWriters';
import { steppedFieldText, type PropertyValue, type TimingContext, type WriteOutcome } from './propertyValues';
import { SCREEN_WRITERS } from './screenWriters';

export const PROPERTIES_CHANGED = 'Properties changed';
export const NO_ROUTE_STATUS = 'This clip does not contain a usable route';

export type InspectorSelection = ResolvedSelection<ScreenClip, AudioClip>;

/** The overlay renderer's operations the inspector uses. */
export interface InspectorOverlayOperations extends OverlayCompatibility {
  createOverlayEntitiesForClip(clip: OverlayClip): Promise<unknown>;
  removeOverlayEntities(clipId: string): void;
  syncOverlayClipStyle(clip: OverlayClip): void;
  updateOverlayVisibility(seconds: number): void;
}

export interface InspectorControllerDeps {
  assets: ProjectAsset[];
  keyframes: CameraKeyframe[];
  overlayClips(): OverlayClip[];
  minClipDuration: number;
  getSelection(): InspectorSelection | null;
  t(key: string): string;
  applyCameraKeyframe(keyframe: CameraKeyframe, seconds: number): void;
  constrainClipStartToTrackGaps(clip: TimelineClip, start: number, duration: number, projectDuration: number): number;
  getNextClipBoundary(clip: TimelineClip, from: number, limit: number): number;
  getTimelineDuration(): number;
  getCurrentTimelineTime(): number;
  renderTimeline(): void;
  updateSceneEffects(seconds: number): void;
  syncScreenTracks(): void;
  syncPreviewAudioAtTime(seconds: number): void;
  overlays: InspectorOverlayOperations;
  /**
   * The follow-path controller's chase camera along the clip: keyframes replaced,
   * route-trace animation, playhead, selection, status and one history step;
   * false (with the status said) when the clip holds no route.
   */
  generateFollowPathCamera(clip: OverlayClip): boolean;
  requestSceneRender(): void;
  refreshExportSummary(): void;
  markProjectChanged(label: string): void;
  setStatus(text: string): void;
  /** The right dock's inspector host, while it is mounted. */
  getInspectorHost(): HTMLElement | null;
}

/** The value a control gives: a checkbox its state, any other its `data-value` or its text. */
function controlValue(control: HTMLElement): PropertyValue {
  if (control instanceof HTMLInputElement && control.type === 'checkbox') return control.checked;
  const given = control.getAttribute('data-value');
  if (given !== null) return given;
  if (control instanceof HTMLInputElement || control instanceof HTMLSelectElement || control instanceof HTMLTextAreaElement) return control.value;
  return '';
}

export function inspectorController(deps: InspectorControllerDeps) {
  let activeTab: InspectorTabId = 'basic';

  const timing: TimingContext = {
    minClipDuration: deps.minClipDuration,
    getTimelineDuration: deps.getTimelineDuration,
    constrainClipStartToTrackGaps: deps.constrainClipStartToTrackGaps,
    getNextClipBoundary: deps.getNextClipBoundary,
  };

  const findAsset = (id: string | undefined) => (id ? deps.assets.find((asset) => asset.id === id) : undefined);

  const getCompatibleOverlayStylePresets = (clip: OverlayClip) => deps.overlays.getCompatibleOverlayStylePresets(clip);

  function renderInspector(tab?: string): void {
    if (tab !== undefined && isInspectorTabId(tab)) activeTab = tab;
    const host = deps.getInspectorHost();
    if (!host) return;
    const selection = deps.getSelection();
    const tabIds = tabIdsFor(selection);
    if (!tabIds.includes(activeTab)) activeTab = 'basic';
    const props: InspectorViewProps = {
      selection,
      tabs: tabIds.map((id) => ({ id, label: deps.t(id) })),
      activeTab,
      title: selection ? selection.item.name : deps.t('properties'),
      assets: deps.assets,
      overlays: deps.overlays,
      t: deps.t,
      minClipDuration: deps.minClipDuration,
      selectTab: (id) => renderInspector(id),
    };
    mountInspectorView(host, props);
  }

  function refreshOverlayClipEntities(clip: OverlayClip): void {
    deps.overlays.removeOverlayEntities(clip.id);
    void Promise.resolve(deps.overlays.createOverlayEntitiesForClip(clip)).then(() => {
      if (!deps.overlayClips().includes(clip)) return;
      deps.overlays.updateOverlayVisibility(deps.getCurrentTimelineTime());
      deps.requestSceneRender();
    });
  }

  /** The scene update an overlay edit needs: visibility only, a full rebuild, or a style sync. */
  function writeOverlay(clip: OverlayClip, id: string, value: PropertyValue): boolean {
    const writer = OVERLAY_WRITERS.get(id);
    if (!writer) return false;
    const before = { labelOnly: clip.style?.marker === 'label-only', pattern: clip.style?.linePattern ?? 'solid', preset: clip.animation?.preset ?? 'none' };
    writer(clip, value, { ...timing, assets: deps.assets, compatibility: deps.overlays });
    const now = deps.getCurrentTimelineTime();
    if (id === 'clip.labelVisibleDuration' || id === 'clip.labelAlwaysVisible') {
      deps.overlays.updateOverlayVisibility(now);
      deps.requestSceneRender();
      return true;
    }
    const rebuild =
      isOverlayLabelProperty(id) ||
      before.labelOnly !== (clip.style?.marker === 'label-only') ||
      before.pattern !== (clip.style?.linePattern ?? 'solid') ||
      before.preset !== (clip.animation?.preset ?? 'none') ||
      id === 'clip.style.routeMarker.mode' ||
      id === 'clip.style.routeMarker.assetId';
    if (rebuild) refreshOverlayClipEntities(clip);
    else {
      deps.overlays.syncOverlayClipStyle(clip);
      deps.overlays.updateOverlayVisibility(now);
      deps.requestSceneRender();
    }
    return true;
  }

  /** Writes the value with the selection kind's writer and brings the scene along; false when nothing was written. */
  function writeSelection(selection: InspectorSelection, id: string, value: PropertyValue): boolean {
    const now = deps.getCurrentTimelineTime();
    switch (selection.kind) {
      case 'camera': {
        const writer = CAMERA_WRITERS.get(id);
        if (!writer) return false;
        writer(selection.item, value, timing);
        deps.applyCameraKeyframe(selection.item, 0);
        return true;
      }
      case 'clip':
        return writeOverlay(selection.item, id, value);
      case 'screen': {
        const writer = SCREEN_WRITERS.get(id);
        if (!writer) return false;
        const outcome: WriteOutcome = writer(selection.item, value, timing);
        if (outcome) {
          deps.setStatus(outcome.refused);
          return false;
        }
        deps.syncScreenTracks();
        return true;
      }
      case 'effect': {
        const writer = EFFECT_WRITERS.get(id);
        if (!writer) return false;
        writer(selection.item, value, { ...timing, t: deps.t });
        deps.updateSceneEffects(now);
        return true;
      }
      case 'audio': {
        const writer = AUDIO_WRITERS.get(id);
        if (!writer) return false;
        const sourceLength = (clip: AudioClip) => {
          const duration = findAsset(clip.assetId)?.duration;
          return typeof duration === 'number' && Number.isFinite(duration) && duration > 0 ? duration : Infinity;
        };
        writer(selection.item, value, { ...timing, sourceLength });
        deps.syncPreviewAudioAtTime(now);
        return true;
      }
    }
  }

  function updateSelectedProperty(event: Event): void {
    const target = event.target;
    if (!(target instanceof Element)) return;
    const control = target.closest<HTMLElement>('[data-prop]');
    if (!control) return;
    const isButton = control instanceof HTMLButtonElement;
    if (event.type === 'click' ? !isButton : isButton) return;
    const selection = deps.getSelection();
    if (!selection) return;
    const id = control.getAttribute('data-prop') ?? '';
    if (!writeSelection(selection, id, controlValue(control))) return;
    const timelineVisible = TIMELINE_VISIBLE_PROPERTIES.has(id);
    if (timelineVisible) deps.renderTimeline();
    if (!(selection.kind === 'screen' && event.type === 'input' && !timelineVisible)) renderInspector();
    deps.refreshExportSummary();
    deps.markProjectChanged(PROPERTIES_CHANGED);
  }

  function handlePropertyStepperClick(event: Event): void {
    const target = event.target;
    if (!(target instanceof Element)) return;
    const button = target.closest<HTMLElement>('[data-stepper]');
    if (!button) return;
    event.preventDefault();
    event.stopPropagation();
    const field = button.parentElement?.querySelector<HTMLInputElement>('input[type="number"][data-prop]');
    if (!field) return;
    field.value = steppedFieldText(field, Number(button.getAttribute('data-stepper')));
    field.dispatchEvent(new Event('input', { bubbles: true }));
    field.dispatchEvent(new Event('change', { bubbles: true }));
  }

  /** Whether the clip's GeoJSON asset holds a route of at least two positions. */
  const isRouteClip = (clip: Pick<OverlayClip, 'assetId'>): boolean => clipHasRoute(deps.assets, clip);

  /**
   * A chase camera along the clip's route (the selected overlay clip when none
   * is given), then the views that show it: the timeline, the Basic tab, the
   * export summary and the clip on the globe with its route-trace animation.
   */
  function generateFollowPathCamera(clip?: OverlayClip): void {
    const selection = deps.getSelection();
    const target = clip ?? (selection?.kind === 'clip' ? selection.item : undefined);
    if (!target || !isRouteClip(target)) {
      deps.setStatus(NO_ROUTE_STATUS);
      return;
    }
    const presetBefore = target.animation?.preset ?? 'none';
    if (!deps.generateFollowPathCamera(target)) return;
    deps.renderTimeline();
    renderInspector('basic');
    deps.refreshExportSummary();
    if ((target.animation?.preset ?? 'none') !== presetBefore) refreshOverlayClipEntities(target);
    else {
      deps.overlays.updateOverlayVisibility(deps.getCurrentTimelineTime());
      deps.requestSceneRender();
    }
  }

  return {
    generateFollowPathCamera,
    renderInspector,
    updateSelectedProperty,
    handlePropertyStepperClick,
    isRouteClip,
    refreshOverlayClipEntities,
    getCompatibleOverlayStylePresets,
    isOverlayStylePresetActive: (style: OverlayStyle | undefined, preset: OverlayStylePreset) => presetMatchesStyle(style, preset),
    getActiveTab: () => activeTab,
  };
}

export type InspectorController = ReturnType<typeof inspectorController>;
