// The export's own records: the settings of the export dialog, the summary it
// shows and the render mask's progress.

export interface ExportSettings {
  resolution: string;
  fps: number;
  format: string;
  frameFormat: string;
  outputPath: string;
}

export interface ExportSummary {
  durationLabel: string;
  keyframeCount: number;
}

export interface RenderProgress {
  detail: string;
  progress: number;
  title: string;
}

/** One audio clip as the export mixes it. */
export interface ExportAudioClip {
  sourcePath: string;
  start: number;
  duration: number;
  offset: number;
  volume: number;
  fadeIn: number;
  fadeOut: number;
}
