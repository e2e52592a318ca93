// The waveform drawn inside an audio clip block: 320 bars over the part of
// the source the clip plays, or placeholder bars while the peaks decode.
import { memo, useMemo } from 'react';
import { WAVEFORM_BARS, WAVEFORM_BASELINE_Y, waveformPaths } from './timelineView';

export interface AudioWaveformProps {
  /** The 1800 stored peaks, when the source has been decoded. */
  peaks: readonly number[] | undefined;
  /** Seconds of the source: the waveform's, else the asset's, else the clip's duration. */
  sourceLength: number;
  offset: number;
  duration: number;
  sourceMissing: boolean;
}

export const AudioWaveform = memo(function AudioWaveform({ peaks, sourceLength, offset, duration, sourceMissing }: AudioWaveformProps) {
  // A missing source without peaks shows only the (dashed) base line.
  const drawBars = Boolean(peaks) || !sourceMissing;
  const paths = useMemo(
    () => (drawBars ? waveformPaths(peaks ?? null, sourceLength, offset, duration) : null),
    [drawBars, peaks, sourceLength, offset, duration],
  );
  const classes = ['audio-waveform'];
  if (!peaks) classes.push(sourceMissing ? 'is-missing' : 'is-loading');
  return (
    <svg className={classes.join(' ')} viewBox={`0 0 ${WAVEFORM_BARS} 30`} preserveAspectRatio="none" aria-hidden="true">
      <line className="audio-waveform-base" x1="0" y1={WAVEFORM_BASELINE_Y} x2={WAVEFORM_BARS} y2={WAVEFORM_BASELINE_Y} />
      {paths ? <path className="audio-waveform-bar" d={paths.bars} /> : null}
      {paths?.peaks ? <path className="audio-waveform-peak" d={paths.peaks} /> : null}
    </svg>
  );
});
