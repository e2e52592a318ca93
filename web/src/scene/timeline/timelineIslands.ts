// The timeline's two islands as the render controller mounts them: one React
// root per slot, drawn synchronously so that the pointer controller and the
// zoom read the new layout as soon as a render returns.
import { flushSync } from 'react-dom';
import { createMovableIslandMount } from '../../kit/islands';
import { TimelineEditor, type TimelineEditorProps } from './TimelineEditor';
import { TimelineZoomControls, type TimelineZoomControlsProps } from './TimelineZoomControls';

export function timelineIslandMounts() {
  const editor = createMovableIslandMount(TimelineEditor);
  const zoomControls = createMovableIslandMount(TimelineZoomControls);
  return {
    mountTimelineEditor: (slot: Element, props: TimelineEditorProps) => flushSync(() => editor(slot, props)),
    mountTimelineZoomControls: (slot: Element, props: TimelineZoomControlsProps) => flushSync(() => zoomControls(slot, props)),
  };
}
