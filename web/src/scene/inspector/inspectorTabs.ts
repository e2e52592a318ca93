// Which tabs the inspector offers for each kind of selection.
export type InspectorTabId = 'basic' | 'style' | 'animation';

export interface InspectorTab {
  id: InspectorTabId;
  label: string;
}

/** The selection as far as the tab rules read it. */
export type TabSelection = { kind: 'camera' | 'clip' | 'effect' | 'audio' } | { kind: 'screen'; item: { type: string } } | null;

export function tabIdsFor(selection: TabSelection): InspectorTabId[] {
  if (selection?.kind === 'clip') return ['basic', 'style', 'animation'];
  if (selection?.kind === 'screen') {
    const type = selection.item.type;
    return type === 'text' || type === 'chart' ? ['basic', 'style', 'animation'] : ['basic', 'style'];
  }
  return ['basic'];
}

export function isInspectorTabId(value: string): value is InspectorTabId {
  return value === 'basic' || value === 'style' || value === 'animation';
}

/** Kind names of the selection head, by the selection's kind. */
export const SELECTION_KIND_KEYS = { camera: 'camera', clip: 'overlay', screen: 'screenOverlay', effect: 'effect', audio: 'audio' } as const;

/**
 * The property ids whose edit changes what the timeline shows. An audio
 * clip's offset is among them: the waveform window on its block moves with it.
 */
export const TIMELINE_VISIBLE_PROPERTIES: ReadonlySet<string> = new Set([
  'camera.name',
  'camera.time',
  'camera.hold',
  'camera.transition',
  'clip.name',
  'clip.visible',
  'clip.start',
  'clip.duration',
  'screen.name',
  'screen.visible',
  'screen.start',
  'screen.duration',
  'effect.name',
  'effect.visible',
  'effect.kind',
  'effect.start',
  'effect.duration',
  'audio.name',
  'audio.visible',
  'audio.start',
  'audio.duration',
  'audio.offset',
]);
