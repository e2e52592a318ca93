// Undo and redo over whole project states. Every recorded change keeps a copy of
// the state before it; undo and redo put such a copy back into the live lists.
// Transactions group many edits into one step and can be rolled back.
import type { ProjectSettings } from '../../shell/project/projectTypes';
import type { SelectedItem } from '../timeline/timelineModel';
import { errorText } from '../../bridge/errorText';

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

/** A deep copy of the editing state. */
export interface EditSnapshot<S extends HistoryProjectSettings = HistoryProjectSettings, E = unknown> extends HistoryLists {
  production: unknown;
  projectSettings: S;
  exportSettings: E;
  selection: SelectedItem | null;
}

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
  createTransactionId?(): string;
  logError?(context: string, error: unknown): void;
}

interface OpenTransaction<S extends HistoryProjectSettings, E> {
  id: string;
  label: string;
  snapshot: EditSnapshot<S, E>;
  signature: string;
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
function selectsClipIn(snapshot: HistoryLists, selection: SelectedItem | null): boolean {
  if (!selection || !(selection.type in CLIP_SELECTION_TRACKS)) return false;
  const tracks = snapshot[CLIP_SELECTION_TRACKS[selection.type as keyof typeof CLIP_SELECTION_TRACKS]] as {
    clips?: { id?: unknown }[];
  }[];
  return tracks.some((track) => track.clips?.some((clip) => clip.id === selection.id) ?? false);
}

function copySelection(selection: SelectedItem | null): SelectedItem | null {
  return selection ? { ...selection } : null;
}

const errorMessage = (error: unknown): string => errorText(error, 90);

export function editHistory<S extends HistoryProjectSettings, E>(deps: EditHistoryDeps<S, E>) {
  const now = deps.now ?? (() => performance.now());
  const createId = deps.createTransactionId ?? (() => crypto.randomUUID());
  const logError = deps.logError ?? ((context: string, error: unknown) => console.error(context, error));

  const undoStack: HistoryEntry<S, E>[] = [];
  const redoStack: HistoryEntry<S, E>[] = [];
  let restoring = false;
  let lastRecordedAt = 0;
  let lastLabel = '';
  let transaction: OpenTransaction<S, E> | null = null;

  /** The live state but the selection, members in the signature's order. */
  function liveState() {
    return {
      assets: deps.assets,
      audioTracks: deps.audioTracks,
      keyframes: deps.keyframes,
      cameraShots: deps.cameraShots,
      effectTracks: deps.effectTracks,
      overlayTracks: deps.overlayTracks,
      screenTracks: deps.screenTracks,
      production: deps.getProduction() ?? null,
      projectSettings: deps.getProjectSettings(),
      exportSettings: deps.getExportSettings(),
    };
  }

  /** The state's signature: everything but the selection. */
  function signatureOf(): string {
    return JSON.stringify(liveState());
  }

  // The signature is taken once per snapshot from the live state; the copy is
  // made only when the state differs, so a change of selection costs one text.
  function snapshotOf(): EditSnapshot<S, E> {
    return structuredClone({ ...liveState(), selection: deps.getSelectedItem() });
  }

  // The state after the last recorded change; taken by the first reset (nothing
  // of the dependencies is read while the history is being created).
  let currentSignature = '';
  let current: EditSnapshot<S, E> | null = null;

  function takeCurrent(): EditSnapshot<S, E> {
    currentSignature = signatureOf();
    current = snapshotOf();
    return current;
  }

  function publish(): void {
    deps.setHistoryAvailability(undoStack.length > 0 && !restoring, redoStack.length > 0 && !restoring);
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
    const signature = signatureOf();
    const selection = deps.getSelectedItem();
    if (signature === currentSignature) {
      current = { ...current, selection: copySelection(selection) };
      return;
    }
    const time = now();
    const joins =
      label === PROPERTIES_CHANGED_LABEL && lastLabel === PROPERTIES_CHANGED_LABEL && time - lastRecordedAt < PROPERTY_COALESCE_MS;
    if (!joins) {
      const entrySelection = selectsClipIn(current, selection) ? copySelection(selection) : current.selection;
      pushUndo({ label, snapshot: { ...current, selection: entrySelection } });
    }
    redoStack.length = 0;
    currentSignature = signature;
    current = snapshotOf();
    lastRecordedAt = time;
    lastLabel = label;
    publish();
  }

  /** Puts a snapshot back; `mark` marks the project changed (never the history) with the message. */
  async function restore(snapshot: EditSnapshot<S, E>, message: string, mark: boolean): Promise<void> {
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
      for (const name of LIST_NAMES) deps[name].splice(0, deps[name].length, ...structuredClone(snapshot[name]));
      await attempt(() => deps.setSelectedItem(copySelection(snapshot.selection)));
      await attempt(() => deps.setProduction(structuredClone(snapshot.production)));
      await attempt(() =>
        deps.restoreProjectSettings(structuredClone(snapshot.projectSettings), structuredClone(snapshot.exportSettings)),
      );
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
      await attempt(() => takeCurrent());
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

  async function undo(): Promise<void> {
    if (restoring) return;
    const entry = undoStack.pop();
    if (!entry) return;
    redoStack.push({ label: entry.label, snapshot: current ?? takeCurrent() });
    await restore(entry.snapshot, UNDO_PREFIX + entry.label, true);
  }

  async function redo(): Promise<void> {
    if (restoring) return;
    const entry = redoStack.pop();
    if (!entry) return;
    pushUndo({ label: entry.label, snapshot: current ?? takeCurrent() });
    await restore(entry.snapshot, REDO_PREFIX + entry.label, true);
  }

  function reset(): void {
    undoStack.length = 0;
    redoStack.length = 0;
    takeCurrent();
    lastRecordedAt = 0;
    lastLabel = '';
    transaction = null;
    publish();
  }

  function beginTransaction(label: string, id: string = createId()): string {
    if (restoring || transaction) throw new Error(TRANSACTION_ACTIVE_ERROR);
    transaction = { id, label, snapshot: snapshotOf(), signature: signatureOf(), marked: false };
    return id;
  }

  function takeTransaction(id: string): OpenTransaction<S, E> {
    if (!transaction || transaction.id !== id) throw new Error(TRANSACTION_MISMATCH_ERROR);
    const open = transaction;
    transaction = null;
    return open;
  }

  function commitTransaction(id: string, label?: string): boolean {
    const open = takeTransaction(id);
    const signature = signatureOf();
    if (signature === open.signature) return false;
    const entryLabel = label?.trim() || open.label;
    pushUndo({ label: entryLabel, snapshot: open.snapshot });
    redoStack.length = 0;
    currentSignature = signature;
    current = snapshotOf();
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
    /** Whether a transaction is open. */
    hasOpenTransaction: () => transaction !== null,
    /** The labels of the undo and redo stacks, oldest first. */
    describe: () => ({ undo: undoStack.map((entry) => entry.label), redo: redoStack.map((entry) => entry.label) }),
  };
}

export type EditHistory = ReturnType<typeof editHistory>;
