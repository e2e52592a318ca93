// The studio's keyboard shortcuts after the fullscreen handler has had the key:
// one row per shortcut, the first row whose test passes runs; a key that no row
// takes goes to the playhead keyframe toggle and then to the delete handler.
import { isTypingTarget } from '../../dom/typingTarget';

export interface ShortcutOperations {
  duplicateSelectedTimelineClip(): void;
  splitSelectedTimelineClip(): void;
  undoTimelineEdit(): void;
  redoTimelineEdit(): void;
  hasPendingDrawAsset(): boolean;
  discardPendingDrawAsset(): void;
  isDrawing(): boolean;
  cancelDrawing(): void;
  setStatus(text: string): void;
  exitFullscreenPreviewIfOpen(): boolean;
  toggleCameraKeyframeAtPlayhead(event: KeyboardEvent): void;
  deleteSelectedTimelineItem(event: KeyboardEvent): void;
}

interface ShortcutContext {
  event: KeyboardEvent;
  typing: boolean;
  command: boolean;
}

interface Shortcut {
  name: string;
  test(context: ShortcutContext, ops: ShortcutOperations): boolean;
  perform(context: ShortcutContext, ops: ShortcutOperations): void;
}

const commandKey = (letter: string) => (context: ShortcutContext) =>
  context.command && !context.typing && context.event.key.toLowerCase() === letter;
const escape = (context: ShortcutContext) => context.event.key === 'Escape';

export const SHORTCUTS: readonly Shortcut[] = [
  { name: 'duplicate', test: commandKey('d'), perform: (_, ops) => ops.duplicateSelectedTimelineClip() },
  { name: 'split', test: commandKey('b'), perform: (_, ops) => ops.splitSelectedTimelineClip() },
  {
    name: 'undo',
    test: commandKey('z'),
    perform: ({ event }, ops) => (event.shiftKey ? ops.redoTimelineEdit() : ops.undoTimelineEdit()),
  },
  { name: 'redo', test: commandKey('y'), perform: (_, ops) => ops.redoTimelineEdit() },
  {
    name: 'discard-drawing',
    test: (context, ops) => escape(context) && ops.hasPendingDrawAsset(),
    perform: (_, ops) => ops.discardPendingDrawAsset(),
  },
  {
    name: 'cancel-drawing',
    test: (context, ops) => escape(context) && ops.isDrawing(),
    perform: (_, ops) => {
      ops.cancelDrawing();
      ops.setStatus('Drawing canceled');
    },
  },
  {
    name: 'leave-preview',
    test: (context, ops) => escape(context) && ops.exitFullscreenPreviewIfOpen(),
    perform: () => {},
  },
];

/** Runs the shortcut a key press asks for; returns the row's name, or "timeline" for the fall-through. */
export function routeShortcut(event: KeyboardEvent, ops: ShortcutOperations, focused: Element | null = document.activeElement): string {
  const context: ShortcutContext = {
    event,
    typing: isTypingTarget(event.target) || isTypingTarget(focused),
    command: event.ctrlKey || event.metaKey,
  };
  for (const shortcut of SHORTCUTS) {
    if (!shortcut.test(context, ops)) continue;
    event.preventDefault();
    shortcut.perform(context, ops);
    return shortcut.name;
  }
  ops.toggleCameraKeyframeAtPlayhead(event);
  ops.deleteSelectedTimelineItem(event);
  return 'timeline';
}
