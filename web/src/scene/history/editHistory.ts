// Undo and redo over whole project states. Every recorded change keeps a copy of
// the state before it; undo and redo put such a copy back into the live lists.
// The copies are frozen and share every part that did not change with the copy
// before them, so a step costs what it changed, not the size of the project.
// Transactions group many edits into one step and can be rolled back; while one
// is open (an assistant run), undo and redo are refused.
import type { ProjectSettings } from '../../model/project/projectTypes';
import type { SelectedItem } from '../../model/timeline/timelineModel';
import { errorText } from '../../bridge/errorText';
import { shareFrozen, thaw } from './sharedCopy';

/** Steps kept on the undo stack; older ones are dropped. */
export const HISTORY_LIMIT = 80;
/** Property edits this close together (ms) join one step; each joined edit restarts the window. */
export const PROPERTY_COALESCE_MS = 650;
export const PROPERTIES_CHANGED_LABEL = 'Properties changed';
export const UNDO_PREFIX = '撤销：';
export const REDO_PREFIX = '恢复：';
export const DEFAULT_ROLLBACK_MESSAGE = 'Operation rolled back';
export const TRANSACTION_ACTIVE_ERROR = 'An edit transaction is already active';
export const TRANSACTION_MISMATCH_ERROR = 'Edit transaction does not match';

/** The project's settings as a history step keeps them: the document's, and the label levels. */
export interface HistoryProjectSettings extends ProjectSettings {
  vectorPlaceLabelLevels: unknown;
}

/** The editor's live lists; the history refills them in place. */
export interface HistoryLists {
  assets: unknown[];
  audioTracks: unknown[];
  keyframes: unknown[];
  cameraShots: unknown[];
  effectTracks: unknown[];
  overlayTracks: unknown[];
  screenTracks: unknown[];
}

const LIST_NAMES = ['assets', 'audioTracks', 'keyframes', 'cameraShots', 'effectTracks', 'overlayTracks', 'screenTracks'] as const;

/**
 * A frozen deep copy of the editing state; its parts may be shared with other
 * snapshots, so nothing may change them (restoring hands out thawed copies).
 */
export interface EditSnapshot<S extends HistoryProjectSettings = HistoryProjectSettings, E = unknown> {
  readonly assets: readonly unknown[];
  readonly audioTracks: readonly unknown[];
  readonly keyframes: readonly unknown[];
  readonly cameraShots: readonly unknown[];
  readonly effectTracks: readonly unknown[];
  readonly overlayTracks: readonly unknown[];
  readonly screenTracks: readonly unknown[];
  readonly production: unknown;
  readonly projectSettings: Readonly<S>;
  readonly exportSettings: Readonly<E>;
  readonly selection: Readonly<SelectedItem> | null;
}

/** The parts of a snapshot that make the state; the selection alone is no change. */
const STATE_PARTS = [...LIST_NAMES, 'production', 'projectSettings', 'exportSettings'] as const;

/** The status of an undo or redo refused while a transaction is open, in the studio's languages. */
export const HISTORY_BUSY_TEXTS: Readonly<Record<string, string>> = {
  'zh-CN': '正在进行的编辑（例如 AI 制作）完成前不能撤销或重做',
  'zh-TW': '正在進行的編輯（例如 AI 製作）完成前不能復原或重做',
  en: 'Undo and redo are unavailable until the running edit (such as an assistant run) finishes',
};

export interface HistoryEntry<S extends HistoryProjectSettings = HistoryProjectSettings, E = unknown> {
  label: string;
  snapshot: EditSnapshot<S, E>;
}

export interface EditHistoryDeps<S extends HistoryProjectSettings = HistoryProjectSettings, E = unknown> extends HistoryLists {
  getSelectedItem(): SelectedItem | null;
  setSelectedItem(item: SelectedItem | null): void;
  getProduction(): unknown;
  setProduction(production: unknown): void;
  getProjectSettings(): S;
  getExportSettings(): E;
  /** Puts settings back into the editor and the scene; waits for the source switches. */
  restoreProjectSettings(settings: S, exportSettings: E): Promise<void> | void;
  clearPreviewAudioElements(): void;
  clearAllOverlayEntities(): void;
  /** Recomputes the id counters from the lists. */
  refreshSequences(): void;
  renderAssetLibrary(): void;
  renderTimeline(): void;
  renderInspector(): void;
  /** Re-creates the overlay entities of every clip and shows them at the playhead. */
  seedScienceAnnotations(): Promise<void> | void;
  /** Overlay visibility, scene effects and audio preview at the playhead, and one render request. */
  syncSceneToPlayhead(): void;
  refreshExportSummary(): void;
  /** The project controller's own mark: status, header and autosave; never the history. */
  markProjectChanged(label: string): void;
  setStatus(text: string): void;
  setHistoryAvailability(canUndo: boolean, canRedo: boolean): void;
  /** Page clock in ms; performance.now by default. */
  now?(): number;
  /** The interface language of the refusal status; English when not given. */
  getLanguage?(): string;
  createTransactionId?(): string;
  logError?(context: string, error: unknown): void;
}

interface OpenTransaction<S extends HistoryProjectSettings, E> {
  id: string;
  label: string;
  snapshot: EditSnapshot<S, E>;
  /** Whether an edit was marked while it was open (an autosave may have written it). */
  marked: boolean;
}

const CLIP_SELECTION_TRACKS = {
  'overlay-clip': 'overlayTracks',
  'screen-clip': 'screenTracks',
  'effect-clip': 'effectTracks',
  'audio-clip': 'audioTracks',
} as const;

/** Whether the selection names a clip that exists in the snapshot's tracks. */
function selectsClipIn(snapshot: EditSnapshot, selection: Readonly<SelectedItem> | null): boolean {
  if (!selection || !(selection.type in CLIP_SELECTION_TRACKS)) return false;
  const tracks = snapshot[CLIP_SELECTION_TRACKS[selection.type as keyof typeof CLIP_SELECTION_TRACKS]] as readonly {
    clips?: readonly { id?: unknown }[];
  }[];
  return tracks.some((track) => track.clips?.some((clip) => clip.id === selection.id) ?? false);
}

function frozenSelection(selection: SelectedItem | null): Readonly<SelectedItem> | null {
  return selection ? Object.freeze({ ...selection }) : null;
}

/** Whether two snapshots hold the same state: shared copies make that a comparison of references. */
function sameState(a: EditSnapshot, b: EditSnapshot): boolean {
  return STATE_PARTS.every((part) => a[part] === b[part]);
}

const errorMessage = (error: unknown): string => errorText(error, 90);

export function editHistory<S extends HistoryProjectSettings, E>(deps: EditHistoryDeps<S, E>) {
  const now = deps.now ?? (() => performance.now());
  const language = deps.getLanguage ?? (() => 'en');
  const createId = deps.createTransactionId ?? (() => crypto.randomUUID());
  const logError = deps.logError ?? ((context: string, error: unknown) => console.error(context, error));

  const undoStack: HistoryEntry<S, E>[] = [];
  const redoStack: HistoryEntry<S, E>[] = [];
  let restoring = false;
  /** Settles when the restore under way has put everything back. */
  let restored: Promise<void> = Promise.resolve();
  let lastRecordedAt = 0;
  let lastLabel = '';
  let transaction: OpenTransaction<S, E> | null = null;

  /**
   * The live state as a snapshot that shares with `base` every part equal to
   * it; each part of `base` is returned as it is when the state has not changed.
   */
  function capture(base: EditSnapshot<S, E> | null): EditSnapshot<S, E> {
    return {
      assets: shareFrozen<readonly unknown[]>(deps.assets, base?.assets),
      audioTracks: shareFrozen<readonly unknown[]>(deps.audioTracks, base?.audioTracks),
      keyframes: shareFrozen<readonly unknown[]>(deps.keyframes, base?.keyframes),
      cameraShots: shareFrozen<readonly unknown[]>(deps.cameraShots, base?.cameraShots),
      effectTracks: shareFrozen<readonly unknown[]>(deps.effectTracks, base?.effectTracks),
      overlayTracks: shareFrozen<readonly unknown[]>(deps.overlayTracks, base?.overlayTracks),
      screenTracks: shareFrozen<readonly unknown[]>(deps.screenTracks, base?.screenTracks),
      production: shareFrozen(deps.getProduction() ?? null, base?.production),
      projectSettings: shareFrozen<Readonly<S>>(deps.getProjectSettings(), base?.projectSettings),
      exportSettings: shareFrozen<Readonly<E>>(deps.getExportSettings(), base?.exportSettings),
      selection: frozenSelection(deps.getSelectedItem()),
    };
  }

  // The state after the last recorded change; taken by the first reset (nothing
  // of the dependencies is read while the history is being created).
  let current: EditSnapshot<S, E> | null = null;

  function takeCurrent(base: EditSnapshot<S, E> | null = current): EditSnapshot<S, E> {
    current = capture(base);
    return current;
  }

  /** Undo and redo wait for a restore and for an open transaction to finish. */
  const idle = () => !restoring && transaction === null;

  function publish(): void {
    deps.setHistoryAvailability(undoStack.length > 0 && idle(), redoStack.length > 0 && idle());
  }

  function pushUndo(entry: HistoryEntry<S, E>): void {
    undoStack.push(entry);
    if (undoStack.length > HISTORY_LIMIT) undoStack.splice(0, undoStack.length - HISTORY_LIMIT);
  }

  function recordChange(label: string): void {
    if (restoring) return;
    if (transaction) {
      transaction.marked = true;
      return;
    }
    if (!current) {
      // Nothing was taken before this change: it becomes the starting state.
      takeCurrent();
      return;
    }
    const next = capture(current);
    if (sameState(next, current)) {
      current = { ...current, selection: next.selection };
      return;
    }
    const time = now();
    const joins =
      label === PROPERTIES_CHANGED_LABEL && lastLabel === PROPERTIES_CHANGED_LABEL && time - lastRecordedAt < PROPERTY_COALESCE_MS;
    if (!joins) {
      const entrySelection = selectsClipIn(current, next.selection) ? next.selection : current.selection;
      pushUndo({ label, snapshot: { ...current, selection: entrySelection } });
    }
    redoStack.length = 0;
    current = next;
    lastRecordedAt = time;
    lastLabel = label;
    publish();
  }

  /** Puts a snapshot back; `mark` marks the project changed (never the history) with the message. */
  function restore(snapshot: EditSnapshot<S, E>, message: string, mark: boolean): Promise<void> {
    restored = putBack(snapshot, message, mark);
    return restored;
  }

  async function putBack(snapshot: EditSnapshot<S, E>, message: string, mark: boolean): Promise<void> {
    restoring = true;
    publish();
    let failure: unknown = null;
    const attempt = async (step: () => unknown) => {
      try {
        await step();
      } catch (error) {
        failure ??= error;
        logError('History restore step failed', error);
      }
    };
    try {
      await attempt(() => deps.clearPreviewAudioElements());
      await attempt(() => deps.clearAllOverlayEntities());
      for (const name of LIST_NAMES) {
        const list = deps[name];
        list.length = 0;
        for (const record of thaw(snapshot[name])) list.push(record);
      }
      await attempt(() => deps.setSelectedItem(snapshot.selection ? { ...snapshot.selection } : null));
      await attempt(() => deps.setProduction(thaw(snapshot.production)));
      await attempt(() => deps.restoreProjectSettings(thaw(snapshot.projectSettings), thaw(snapshot.exportSettings)));
      // Whatever failed above, the lists hold restored records now: the counters,
      // the views and the current state must follow them.
      await attempt(() => deps.refreshSequences());
      await attempt(() => {
        deps.renderAssetLibrary();
        deps.renderTimeline();
        deps.renderInspector();
      });
      await attempt(() => deps.seedScienceAnnotations());
      await attempt(() => deps.syncSceneToPlayhead());
      await attempt(() => deps.refreshExportSummary());
      // The restored snapshot is the base: what the restore left as it was stays shared.
      await attempt(() => takeCurrent(snapshot));
      lastRecordedAt = 0;
      lastLabel = '';
      await attempt(() => {
        if (mark) deps.markProjectChanged(message);
      });
      await attempt(() => deps.setStatus(failure === null ? message : `${message}: ${errorMessage(failure)}`));
    } finally {
      restoring = false;
      publish();
    }
  }

  /** Whether undo and redo may run now; refuses with a status during an open transaction. */
  function mayRestore(): boolean {
    if (restoring) return false;
    if (transaction === null) return true;
    deps.setStatus(HISTORY_BUSY_TEXTS[language()] ?? HISTORY_BUSY_TEXTS.en);
    return false;
  }

  async function undo(): Promise<void> {
    if (!mayRestore()) return;
    const entry = undoStack.pop();
    if (!entry) return;
    redoStack.push({ label: entry.label, snapshot: current ?? takeCurrent() });
    await restore(entry.snapshot, UNDO_PREFIX + entry.label, true);
  }

  async function redo(): Promise<void> {
    if (!mayRestore()) return;
    const entry = redoStack.pop();
    if (!entry) return;
    pushUndo({ label: entry.label, snapshot: current ?? takeCurrent() });
    await restore(entry.snapshot, REDO_PREFIX + entry.label, true);
  }

  function reset(): void {
    undoStack.length = 0;
    redoStack.length = 0;
    transaction = null;
    takeCurrent(null);
    lastRecordedAt = 0;
    lastLabel = '';
    publish();
  }

  function beginTransaction(label: string, id: string = createId()): string {
    if (restoring || transaction) throw new Error(TRANSACTION_ACTIVE_ERROR);
    transaction = { id, label, snapshot: current ? capture(current) : takeCurrent(), marked: false };
    publish();
    return id;
  }

  function takeTransaction(id: string): OpenTransaction<S, E> {
    if (!transaction || transaction.id !== id) throw new Error(TRANSACTION_MISMATCH_ERROR);
    const open = transaction;
    transaction = null;
    publish();
    return open;
  }

  function commitTransaction(id: string, label?: string): boolean {
    const open = takeTransaction(id);
    const next = capture(open.snapshot);
    if (sameState(next, open.snapshot)) return false;
    const entryLabel = label?.trim() || open.label;
    pushUndo({ label: entryLabel, snapshot: open.snapshot });
    redoStack.length = 0;
    current = next;
    lastRecordedAt = now();
    lastLabel = entryLabel;
    publish();
    return true;
  }

  async function rollbackTransaction(id: string, message: string = DEFAULT_ROLLBACK_MESSAGE): Promise<void> {
    const open = takeTransaction(id);
    // Edits marked inside the transaction may have been autosaved; the file must
    // not keep them while the header says saved, so then the rolled-back state
    // is marked for the next autosave. The stacks stay as they are.
    await restore(open.snapshot, message, open.marked);
  }

  return {
    recordChange,
    undo,
    redo,
    reset,
    beginTransaction,
    commitTransaction,
    rollbackTransaction,
    /** Whether a restore is running. */
    isRestoring: () => restoring,
    /** Settles once no undo, redo or rollback is putting a snapshot back. */
    whenRestored: () => restored,
    /** Whether a transaction is open. */
    hasOpenTransaction: () => transaction !== null,
    /** The labels of the undo and redo stacks, oldest first. */
    describe: () => ({ undo: undoStack.map((entry) => entry.label), redo: redoStack.map((entry) => entry.label) }),
  };
}

export type EditHistory = ReturnType<typeof editHistory>;
