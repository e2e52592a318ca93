import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ProjectAsset, SavedAsset } from '../../model/projectAsset';
import { audioRecorder, recordingBaseName, type AudioRecorderDeps, type KeptTakesOffer, type MicrophoneStream, type RecorderLike, type RecordingFacilities } from './audioRecorder';

class FakeRecorder implements RecorderLike {
  state: 'inactive' | 'recording' | 'paused' = 'inactive';
  ondata: (data: Blob) => void = () => undefined;
  onstop: () => void = () => undefined;
  timeslice: number | undefined;
  constructor(readonly mimeType: string) {}
  listen(onData: (data: Blob) => void, onStop: () => void) {
    this.ondata = onData;
    this.onstop = onStop;
  }
  start(timeslice?: number) {
    this.timeslice = timeslice;
    this.state = 'recording';
  }
  emit(text: string) {
    this.ondata(new Blob([text]));
  }
  stop() {
    this.state = 'inactive';
    // The last chunk, then the stop event, as a real recorder delivers them.
    queueMicrotask(() => {
      this.emit('tail');
      this.onstop();
    });
  }
}

function harness(
  options: {
    supported?: string[];
    microphone?: () => Promise<MicrophoneStream>;
    projectPath?: string | null;
    store?: (file: File) => Promise<SavedAsset>;
    saveProjectElsewhere?: () => Promise<void>;
  } = {},
) {
  const recorders: FakeRecorder[] = [];
  const trackStops = vi.fn();
  const states: { elapsed: number; recording: boolean }[] = [];
  const statuses: string[] = [];
  const recorded: ProjectAsset[] = [];
  const stored: File[] = [];
  const offers: (KeptTakesOffer | null)[] = [];
  let projectPath = options.projectPath === undefined ? '/p/Trip.skyloom' : options.projectPath;
  const facilities: RecordingFacilities = {
    getMicrophone: options.microphone ?? (async () => ({ getTracks: () => [{ stop: trackStops }] })),
    isTypeSupported: (type) => (options.supported ?? ['audio/webm;codecs=opus', 'audio/webm']).includes(type),
    createRecorder: (_stream, mimeType) => {
      const recorder = new FakeRecorder(mimeType);
      recorders.push(recorder);
      return recorder;
    },
  };
  const deps: AudioRecorderDeps = {
    createAssetId: () => `asset-${recorded.length + 1}`,
    getCurrentProjectPath: () => projectPath,
    getImportedLabel: () => 'Imported',
    markProjectChanged: vi.fn(),
    onRecordingStarted: vi.fn(),
    setRecordingState: (state) => states.push(state),
    setStatus: (text) => statuses.push(text),
    storeImportedAudioFile:
      options.store ??
      (async (file) => {
        stored.push(file);
        return { path: `/p/Trip.assets/${file.name}`, sizeLabel: '12 KB' };
      }),
    readAudioDuration: async () => 2.4,
    t: (key) => key,
    onAssetRecorded: (asset) => recorded.push(asset),
    saveProjectElsewhere: options.saveProjectElsewhere ?? (async () => undefined),
    showKeptTakes: (offer) => void offers.push(offer),
    facilities: () => facilities,
    // The fake timers move Date.now along with them.
    now: () => Date.now(),
    currentTime: () => new Date('2026-03-05T14:07:09.123Z'),
  };
  return {
    recorder: audioRecorder(deps),
    deps,
    recorders,
    trackStops,
    states,
    statuses,
    recorded,
    stored,
    offers,
    advance: (ms: number) => vi.advanceTimersByTime(ms),
    setProjectPath: (path: string | null) => (projectPath = path),
  };
}

const settle = async () => {
  for (let i = 0; i < 10; i += 1) await Promise.resolve();
};

describe('audioRecorder', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('records, publishes the elapsed time every 0.2 s, and on the second press stores the take and lays it down', async () => {
    const h = harness();
    await h.recorder.toggle();
    expect(h.recorder.phase()).toBe('recording');
    expect(h.recorders[0]?.mimeType).toBe('audio/webm;codecs=opus');
    expect(h.recorders[0]?.timeslice).toBe(250);
    expect(h.deps.onRecordingStarted).toHaveBeenCalledOnce();
    expect(h.statuses).toEqual(['recordingAudio']);
    h.recorders[0]?.emit('a');
    h.advance(600);
    expect(h.states).toEqual([
      { elapsed: 0, recording: true },
      { elapsed: 0.2, recording: true },
      { elapsed: 0.4, recording: true },
      { elapsed: 0.6, recording: true },
    ]);
    const stopping = h.recorder.toggle();
    expect(h.recorder.phase()).toBe('stopping');
    await stopping;
    await settle();
    expect(h.trackStops).toHaveBeenCalledOnce();
    expect(h.stored[0]?.name).toBe('recording-2026-03-05T14-07-09.webm');
    expect(await h.stored[0]?.text()).toBe('atail');
    expect(h.recorded).toEqual([
      { id: 'asset-1', name: 'recording-2026-03-05T14-07-09.webm', kind: 'audio', sizeLabel: '2.4s', importedAt: 'Imported', sourcePath: '/p/Trip.assets/recording-2026-03-05T14-07-09.webm', duration: 2.4 },
    ]);
    expect(h.statuses.at(-1)).toBe('recordingSaved');
    expect(h.deps.markProjectChanged).toHaveBeenCalledWith('recordingSaved');
    expect(h.states.at(-1)).toEqual({ elapsed: 0, recording: false });
    expect(h.recorder.phase()).toBe('idle');
    // The timer is gone with the recording.
    const published = h.states.length;
    h.advance(1000);
    expect(h.states).toHaveLength(published);
  });

  it('names an Ogg take .ogg and a default-format take .webm', async () => {
    for (const [supported, name] of [
      [['audio/ogg'], 'recording-2026-03-05T14-07-09.ogg'],
      [[], 'recording-2026-03-05T14-07-09.webm'],
    ] as const) {
      const h = harness({ supported: [...supported] });
      await h.recorder.toggle();
      await h.recorder.toggle();
      await settle();
      expect(h.stored[0]?.name).toBe(name);
    }
    expect(recordingBaseName(new Date('2026-12-14T01:02:03.456Z'))).toBe('recording-2026-12-14T01-02-03');
  });

  it('refuses to record in a project without a file before the microphone opens', async () => {
    const microphone = vi.fn(async () => ({ getTracks: () => [] }));
    const h = harness({ projectPath: null, microphone });
    await h.recorder.toggle();
    expect(microphone).not.toHaveBeenCalled();
    expect(h.statuses).toEqual(['recordingFailed: Save the project before importing assets']);
    expect(h.recorder.phase()).toBe('idle');
  });

  it('returns to idle with the cause when the microphone is refused or missing', async () => {
    const h = harness({ microphone: async () => Promise.reject(new Error('Permission denied by the user')) });
    await h.recorder.toggle();
    expect(h.statuses).toEqual(['recordingFailed: Permission denied by the user']);
    expect(h.states).toEqual([{ elapsed: 0, recording: false }]);
    const none = harness();
    none.deps.facilities = () => null;
    await none.recorder.toggle();
    expect(none.statuses).toEqual(['microphoneUnavailable']);
  });

  it('ignores presses while the microphone is being opened: one recording at a time', async () => {
    let open: (stream: MicrophoneStream) => void = () => undefined;
    const h = harness({ microphone: () => new Promise((resolve) => (open = resolve)) });
    const first = h.recorder.toggle();
    expect(h.recorder.phase()).toBe('starting');
    await h.recorder.toggle();
    open({ getTracks: () => [] });
    await first;
    expect(h.recorders).toHaveLength(1);
    expect(h.recorder.phase()).toBe('recording');
  });

  it('discards a recording that delivered no data', async () => {
    const h = harness();
    await h.recorder.toggle();
    const recorder = h.recorders[0];
    if (recorder) recorder.stop = () => ((recorder.state = 'inactive'), queueMicrotask(() => recorder.onstop()));
    await h.recorder.toggle();
    await settle();
    expect(h.stored).toEqual([]);
    expect(h.statuses.at(-1)).toBe('recordingFailed');
    expect(h.states.at(-1)).toEqual({ elapsed: 0, recording: false });
  });

  /** A recorder whose store fails until `failing.on` is cleared, and one take recorded through it. */
  async function failedTake(extra: Parameters<typeof harness>[0] = {}) {
    const failing = { on: true };
    const stored: File[] = [];
    const h = harness({
      ...extra,
      store: async (file) => {
        if (failing.on) throw new Error('No space left on device (os error 28)');
        stored.push(file);
        return { path: `/elsewhere/Trip.assets/${file.name}`, sizeLabel: '12 KB' };
      },
    });
    await h.recorder.toggle();
    h.recorders[0]?.emit('voice');
    await h.recorder.toggle();
    await settle();
    return { h, failing, stored };
  }

  it('keeps a take whose store failed, offers it, and still records anew on the next press', async () => {
    const { h, failing } = await failedTake();
    expect(h.recorded).toEqual([]);
    expect(h.statuses.at(-1)).toBe('recordingFailed: No space left on device (os error 28) · recordingKept');
    expect(h.recorder.keptTakes().map((file) => file.name)).toEqual(['recording-2026-03-05T14-07-09.webm']);
    expect(h.offers.at(-1)).toEqual({ count: 1, error: 'No space left on device (os error 28)', busy: false });
    expect(h.states.at(-1)).toEqual({ elapsed: 0, recording: false });

    // The next press is a new recording, not another try at the kept take.
    failing.on = false;
    await h.recorder.toggle();
    expect([h.recorders.length, h.recorder.phase()]).toEqual([2, 'recording']);
    h.recorders[1]?.emit('again');
    await h.recorder.toggle();
    await settle();
    expect(h.recorded).toHaveLength(1);
    // The earlier take is still kept and offered.
    expect(h.recorder.keptTakes()).toHaveLength(1);
    expect(h.offers.at(-1)).toMatchObject({ count: 1 });
  });

  it('stores kept takes beside the project once it is saved elsewhere; a closed save dialog keeps them', async () => {
    let choose: string | null = null;
    const { h, failing, stored } = await failedTake({
      saveProjectElsewhere: async () => {
        if (choose) h.setProjectPath(choose);
      },
    });
    failing.on = false;
    await h.recorder.saveKeptTakesElsewhere();
    expect(stored).toEqual([]);
    expect(h.recorder.keptTakes()).toHaveLength(1);
    expect(h.offers.slice(-2)).toEqual([
      { count: 1, error: 'No space left on device (os error 28)', busy: true },
      { count: 1, error: 'No space left on device (os error 28)', busy: false },
    ]);

    choose = '/elsewhere/Trip.skyloom';
    await h.recorder.saveKeptTakesElsewhere();
    expect(await stored[0]?.text()).toBe('voicetail');
    expect(h.recorded.map((asset) => asset.sourcePath)).toEqual(['/elsewhere/Trip.assets/recording-2026-03-05T14-07-09.webm']);
    expect(h.recorder.keptTakes()).toEqual([]);
    expect(h.offers.at(-1)).toBeNull();
    expect(h.statuses.at(-1)).toBe('recordingSaved');
  });

  it('discards kept takes when asked', async () => {
    const { h } = await failedTake();
    h.recorder.discardKeptTakes();
    expect(h.recorder.keptTakes()).toEqual([]);
    expect([h.offers.at(-1), h.statuses.at(-1), h.recorded]).toEqual([null, 'recordingDiscarded', []]);
  });
});
