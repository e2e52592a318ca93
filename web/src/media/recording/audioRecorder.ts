// Records the user's voice from the microphone, usually over the running
// preview, stores the take in the project's assets folder and lays it on an
// audio track at the playhead. A take that cannot be stored is kept in memory
// and offered: save the project elsewhere (the save dialog) and store it
// there, or discard it. Kept takes never hold up the next recording.
import { errorText } from '../../bridge/errorText';
import { formatSecondsLabel } from '../../model/numeric';
import { SAVE_PROJECT_FIRST } from '../assets/assetImporter';
import type { ProjectAsset, SavedAsset } from '../../model/projectAsset';

/** Tried in this order; the first the web view supports is used. */
export const RECORDING_MIME_TYPES = ['audio/webm;codecs=opus', 'audio/webm', 'audio/ogg;codecs=opus', 'audio/ogg'] as const;
const CHUNK_MS = 250;
const STATE_TICK_MS = 200;

/** The part of a MediaRecorder the recorder uses. */
export interface RecorderLike {
  readonly state: 'inactive' | 'recording' | 'paused';
  /** Where the recorder's chunks and its stop event go. */
  listen(onData: (data: Blob) => void, onStop: () => void): void;
  start(timeslice?: number): void;
  stop(): void;
}

export interface MicrophoneStream {
  getTracks(): { stop(): void }[];
}

/** The web view's microphone capture and media recorder. */
export interface RecordingFacilities {
  getMicrophone(): Promise<MicrophoneStream>;
  isTypeSupported(mimeType: string): boolean;
  /** A recorder on the stream; an empty type means the recorder's own default. */
  createRecorder(stream: MicrophoneStream, mimeType: string): RecorderLike;
}

/** The browser's facilities, or nothing when it lacks microphone capture or MediaRecorder. */
export function browserRecordingFacilities(): RecordingFacilities | null {
  const devices = typeof navigator !== 'undefined' ? navigator.mediaDevices : undefined;
  if (!devices?.getUserMedia || typeof MediaRecorder === 'undefined') return null;
  return {
    getMicrophone: () => devices.getUserMedia({ audio: { echoCancellation: true, noiseSuppression: true, autoGainControl: true } }),
    isTypeSupported: (mimeType) => MediaRecorder.isTypeSupported(mimeType),
    createRecorder: (stream, mimeType) => {
      if (!(stream instanceof MediaStream)) throw new Error('Not a microphone stream');
      const recorder = new MediaRecorder(stream, mimeType ? { mimeType } : undefined);
      return {
        get state() {
          return recorder.state;
        },
        listen: (onData, onStop) => {
          recorder.ondataavailable = (event) => onData(event.data);
          recorder.onstop = () => onStop();
        },
        start: (timeslice) => recorder.start(timeslice),
        stop: () => recorder.stop(),
      };
    },
  };
}

export interface AudioRecorderDeps {
  createAssetId(): string;
  getCurrentProjectPath(): string | null;
  getImportedLabel(): string;
  markProjectChanged(label: string): void;
  onRecordingStarted(): void;
  setRecordingState(state: { elapsed: number; recording: boolean }): void;
  setStatus(text: string): void;
  storeImportedAudioFile(file: File): Promise<SavedAsset>;
  readAudioDuration(path: string): Promise<number | undefined>;
  t(key: string): string;
  onAssetRecorded(asset: ProjectAsset): void;
  /** Saves the project under a file chosen in the save dialog; resolves once that dialog and save are over. */
  saveProjectElsewhere(): Promise<void>;
  /** Shows the offer for the kept takes, or takes it away (null) when none is left. */
  showKeptTakes(offer: KeptTakesOffer | null): void;
  /** Read when a recording starts; nothing means the web view cannot record. */
  facilities(): RecordingFacilities | null;
  now?(): number;
  currentTime?(): Date;
  logError?(message: string, cause: unknown): void;
}

export type RecorderPhase = 'idle' | 'starting' | 'recording' | 'stopping' | 'saving';

interface Take {
  file: File;
}

/** What the offer for takes that could not be stored shows. */
export interface KeptTakesOffer {
  count: number;
  /** Why the last of them could not be stored. */
  error: string;
  /** Saving elsewhere is under way: the offer's buttons wait. */
  busy: boolean;
}


/** "recording-2026-03-05T14-07-09" from the current UTC time. */
export function recordingBaseName(at: Date): string {
  return `recording-${at.toISOString().replace(/[:.]/g, '-').slice(0, 19)}`;
}

export function audioRecorder(deps: AudioRecorderDeps) {
  const now = deps.now ?? (() => performance.now());
  let phase: RecorderPhase = 'idle';
  let recorder: RecorderLike | null = null;
  let stream: MicrophoneStream | null = null;
  let chunks: Blob[] = [];
  let startedAt = 0;
  let timer: ReturnType<typeof setInterval> | null = null;
  /** Finished takes that could not be stored yet, the oldest first. */
  let kept: Take[] = [];
  let keptError = '';
  let rescuing = false;

  const failText = (error: unknown) => `${deps.t('recordingFailed')}: ${errorText(error, 80)}`;

  /** Stops the timer and the microphone and forgets the recorder and its chunks. */
  function release(): void {
    if (timer !== null) clearInterval(timer);
    timer = null;
    stream?.getTracks().forEach((track) => track.stop());
    stream = null;
    recorder = null;
    chunks = [];
    startedAt = 0;
  }

  function cleanup(): void {
    release();
    phase = 'idle';
    deps.setRecordingState({ elapsed: 0, recording: false });
  }

  function chooseMimeType(facilities: RecordingFacilities): string {
    return RECORDING_MIME_TYPES.find((type) => facilities.isTypeSupported(type)) ?? '';
  }

  function offerKeptTakes(): void {
    deps.showKeptTakes(kept.length > 0 ? { count: kept.length, error: keptError, busy: rescuing } : null);
  }

  /** Stores a take as an asset on the audio track; true when it was stored, else it is kept. */
  async function storeTake(take: Take): Promise<boolean> {
    try {
      const saved = await deps.storeImportedAudioFile(take.file);
      kept = kept.filter((entry) => entry !== take);
      const duration = await deps.readAudioDuration(saved.path).catch(() => undefined);
      const hasLength = typeof duration === 'number' && Number.isFinite(duration) && duration > 0;
      const asset: ProjectAsset = {
        id: deps.createAssetId(),
        name: take.file.name,
        kind: 'audio',
        sizeLabel: hasLength ? formatSecondsLabel(duration) : saved.sizeLabel,
        importedAt: deps.getImportedLabel(),
        sourcePath: saved.path,
        ...(hasLength ? { duration } : {}),
      };
      deps.onAssetRecorded(asset);
      const text = deps.t('recordingSaved');
      deps.setStatus(text);
      deps.markProjectChanged(text);
      return true;
    } catch (error) {
      // Kept in memory and offered: saved elsewhere or discarded, never dropped unasked.
      if (!kept.includes(take)) kept = [...kept, take];
      keptError = errorText(error, 80);
      deps.logError?.('Failed to save recording', error);
      deps.setStatus(`${failText(error)} · ${deps.t('recordingKept')}`);
      return false;
    }
  }

  /**
   * Saves the project under a new file through the save dialog, then stores the
   * kept takes beside it. A closed dialog, or a save that left the project
   * where it was, keeps the takes and the offer.
   */
  async function saveKeptTakesElsewhere(): Promise<void> {
    if (kept.length === 0 || rescuing) return;
    rescuing = true;
    offerKeptTakes();
    try {
      const before = deps.getCurrentProjectPath();
      await deps.saveProjectElsewhere();
      const after = deps.getCurrentProjectPath();
      if (!after || after === before) return;
      for (const take of kept) {
        if (!(await storeTake(take))) break;
      }
    } finally {
      rescuing = false;
      offerKeptTakes();
    }
  }

  function discardKeptTakes(): void {
    if (kept.length === 0 || rescuing) return;
    kept = [];
    deps.setStatus(deps.t('recordingDiscarded'));
    offerKeptTakes();
  }

  async function save(mimeType: string): Promise<void> {
    const taken = chunks;
    release();
    phase = 'saving';
    try {
      if (taken.length === 0) {
        deps.setStatus(deps.t('recordingFailed'));
        return;
      }
      const ext = mimeType.includes('ogg') ? 'ogg' : 'webm';
      const name = `${recordingBaseName(deps.currentTime?.() ?? new Date())}.${ext}`;
      const file = new File(taken, name, { type: mimeType || `audio/${ext}` });
      await storeTake({ file });
    } finally {
      cleanup();
      if (kept.length > 0) offerKeptTakes();
    }
  }

  async function start(): Promise<void> {
    const facilities = deps.facilities();
    if (!facilities) {
      deps.setStatus(deps.t('microphoneUnavailable'));
      return;
    }
    // Without a project file the take would have nowhere to go: refuse before the microphone opens.
    if (!deps.getCurrentProjectPath()) {
      deps.setStatus(failText(SAVE_PROJECT_FIRST));
      return;
    }
    phase = 'starting';
    try {
      stream = await facilities.getMicrophone();
      const mimeType = chooseMimeType(facilities);
      chunks = [];
      const created = facilities.createRecorder(stream, mimeType);
      recorder = created;
      // A recorder already let go of delivers nothing more.
      created.listen(
        (data) => {
          if (recorder === created && data.size > 0) chunks.push(data);
        },
        () => {
          if (recorder === created) void save(mimeType);
        },
      );
      created.start(CHUNK_MS);
      startedAt = now();
      phase = 'recording';
      deps.setRecordingState({ elapsed: 0, recording: true });
      timer = setInterval(() => deps.setRecordingState({ elapsed: (now() - startedAt) / 1000, recording: true }), STATE_TICK_MS);
      deps.onRecordingStarted();
      deps.setStatus(deps.t('recordingAudio'));
    } catch (error) {
      deps.logError?.('Audio recording failed', error);
      cleanup();
      deps.setStatus(failText(error));
    }
  }

  /** Starts a recording or stops the running one. */
  async function toggle(): Promise<void> {
    if (phase === 'recording') {
      if (recorder && recorder.state !== 'inactive') {
        phase = 'stopping';
        recorder.stop();
      }
      return;
    }
    // Waiting for the microphone or for the last take to be stored: one recording at a time.
    if (phase !== 'idle') return;
    await start();
  }

  return {
    toggle,
    cleanup,
    phase: (): RecorderPhase => phase,
    /** The takes kept after failed stores, the oldest first. */
    keptTakes: (): File[] => kept.map((take) => take.file),
    saveKeptTakesElsewhere,
    discardKeptTakes,
  };
}

export type AudioRecorder = ReturnType<typeof audioRecorder>;
