// Records the user's voice from the microphone, usually over the running
// preview, stores the take in the project's assets folder and lays it on an
// audio track at the playhead. A take that cannot be stored is kept and stored
// on the next press of the record button; it is never dropped.
import { errorText } from '../../bridge/errorText';
import { formatSecondsLabel } from '../../scene/overlays/numeric';
import { SAVE_PROJECT_FIRST } from '../assets/assetImporter';
import type { ProjectAsset, SavedAsset } from '../assets/projectAsset';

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
  /** A finished take that could not be stored yet. */
  let pending: Take | null = null;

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

  async function storeTake(take: Take): Promise<void> {
    try {
      const saved = await deps.storeImportedAudioFile(take.file);
      pending = null;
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
    } catch (error) {
      // Kept in memory: the next press of the record button stores it.
      pending = take;
      deps.logError?.('Failed to save recording', error);
      deps.setStatus(`${failText(error)} · ${deps.t('recordingKept')}`);
    }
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

  /** Starts a recording, stops the running one, or stores a take kept from before. */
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
    if (pending) {
      phase = 'saving';
      try {
        await storeTake(pending);
      } finally {
        phase = 'idle';
      }
      return;
    }
    await start();
  }

  return {
    toggle,
    cleanup,
    phase: (): RecorderPhase => phase,
    /** The take kept after a failed store, if any. */
    pendingTake: (): File | null => pending?.file ?? null,
  };
}

export type AudioRecorder = ReturnType<typeof audioRecorder>;
