// A bare page that wires the real scene, the export controllers and the
// command client the way the composition root does, for end-to-end tests and
// the benchmark in headless Chromium. It puts the wired objects on
// `window.__export`.
import { startScenePage } from '../scene/testing/scenePage';
import type { TimelineTrack } from '../model/timeline/timelineModel';
import type { CameraKeyframe } from '../model/keyframes';
import type { ExportSettings } from '../model/export/exportTypes';
import { audioRuntime, type AudioAsset, type AudioClip } from '../kit/audio/audioRuntime';
import { exportOrchestrator, type ExportOrchestratorDeps, type ExportResult } from '../media/export/exportOrchestrator';
import { exportSettingsController, renderProgressController } from '../model/export/exportSettings';
import { composeScreenElements, type ScreenAsset } from '../media/screen/compositor';
import { newScreenElementFields, type ScreenClip } from '../model/screen/screenElements';

export function startExportPage(sceneElement: HTMLElement, container: HTMLElement) {
  const scene = startScenePage(container);
  const screenTracks: TimelineTrack<ScreenClip>[] = [];
  const audioTracks: TimelineTrack<AudioClip>[] = [];
  const assets: (AudioAsset & ScreenAsset)[] = [];
  let settings: ExportSettings = { resolution: '320x180', fps: 10, format: 'mp4-h264', frameFormat: 'jpeg', outputPath: '' };
  const record = {
    statuses: [] as string[],
    progress: [] as { detail: string; progress: number; title: string }[],
    completed: [] as ExportResult[],
    logs: [] as string[],
    renders: 0,
    aspect: '16:9',
  };
  const audio = audioRuntime({
    assets,
    audioTracks,
    isPreviewing: () => false,
    onStatus: (text) => record.statuses.push(text),
    onWaveformReady: () => {},
    log: (message, detail) => record.logs.push(`${message}: ${detail instanceof Error ? detail.message : JSON.stringify(detail)}`),
  });
  const settingsController = exportSettingsController({
    keyframes: scene.keyframeList,
    getActiveCanvasAspectId: () => record.aspect,
    getExportSettings: () => settings,
    getTimelineDuration: scene.model.getTimelineDuration,
    setExportSummary: () => {},
    setExportSettings: (patch) => {
      settings = { ...settings, ...patch };
      if (settings.format === 'png-sequence') settings.frameFormat = 'png';
    },
    setPanelOpen: () => {},
    timelineRender: { refreshDurationReadouts: () => {} },
  });
  const progress = renderProgressController({
    t: (key) => key,
    setRenderProgressState: (state) => record.progress.push(state),
  });
  const orchestratorDeps: ExportOrchestratorDeps = {
    getSettings: settingsController.readExportSettings,
    getKeyframes: () => scene.keyframeList,
    getOverlayTracks: () => [],
    getScreenTracks: () => screenTracks,
    getAudioClips: audio.getExportAudioClips,
    getAssets: () => assets,
    getDuration: scene.model.getTimelineDuration,
    getStatusPrefix: (s) => `Preparing export: ${s.resolution} / ${s.format}`,
    getViewer: () => scene.viewer,
    getOsmBuildings: () => null,
    setExportClockTime: scene.runtime.setExportClockTime,
    setExportSceneAtTime: scene.runtime.setExportSceneAtTime,
    renderFrame: async () => {
      record.renders += 1;
      await scene.runtime.renderFrame();
    },
    hasActiveWeatherEffect: scene.runtime.hasActiveWeatherEffect,
    setExporting: progress.setExporting,
    setProgress: progress.setRenderProgress,
    setStatus: (text) => record.statuses.push(text),
    onComplete: (result) => record.completed.push(result),
    log: (message, detail) => record.logs.push(`${message}: ${typeof detail === 'string' ? detail : JSON.stringify(detail)}`),
  };
  const orchestrator = exportOrchestrator(orchestratorDeps);
  return {
    scene,
    sceneElement,
    screenTracks,
    audioTracks,
    assets,
    record,
    audio,
    orchestrator,
    settingsController,
    progress,
    /** The screen layer's drawing, for cases that compose elements on a canvas of their own. */
    screen: { composeScreenElements, newScreenElementFields },
    setKeyframes(keys: CameraKeyframe[]) {
      scene.keyframeList.splice(0, scene.keyframeList.length, ...keys);
    },
    setBaseDuration(seconds: number) {
      scene.state.baseDuration = seconds;
    },
    /** A second orchestrator over the same scene with some dependencies replaced (the benchmark's send-nothing loop). */
    makeOrchestrator(overrides: Partial<ExportOrchestratorDeps>) {
      return exportOrchestrator({ ...orchestratorDeps, ...overrides });
    },
    setSettings(patch: Partial<ExportSettings>) {
      settings = { ...settings, ...patch };
    },
  };
}
