import { describe, expect, it } from 'vitest';
import type { CameraKeyframe } from '../../model/keyframes';
import { cameraHoldSegments, clipBlockStyle, samplePeaks, trackLabelNames, waveformPaths, WAVEFORM_BARS } from './timelineView';

const key = (id: string, time: number, hold = 0) => ({ id, time, hold, name: id }) as CameraKeyframe;

describe('timeline view values', () => {
  it('draws a hold only up to the next keyframe, never for the last one or holds of 1 ms or less', () => {
    const V = 13;
    expect(cameraHoldSegments([key('b', 4, 2), key('a', 3, 2), key('c', 8, 0.001)], V)).toEqual([
      { id: 'a:hold', left: (3 / V) * 100, width: (1 / V) * 100 },
      { id: 'b:hold', left: (4 / V) * 100, width: (2 / V) * 100 },
    ]);
    expect(cameraHoldSegments([key('a', 1, 0.001), key('b', 2)], V)).toEqual([]);
    expect(cameraHoldSegments([key('a', 1, 2), key('b', 2)], 0)).toEqual([]);
  });

  it('interpolates peaks linearly and clamps the fraction', () => {
    expect(samplePeaks([], 0.5)).toBe(0);
    expect(samplePeaks([0, 1], 0.25)).toBeCloseTo(0.25);
    expect(samplePeaks([0.2, 0.4, 1], 2)).toBe(1);
    expect(samplePeaks([0.2, 0.4, 1], -1)).toBe(0.2);
  });

  it('samples only the part of the source that the clip plays', () => {
    // Seconds 4 to 6 of a 10 s source: the first 40 % of the peaks are silent, the rest loud.
    const peaks = Array.from({ length: 1800 }, (_, i) => (i < 720 ? 0 : 0.9));
    const played = waveformPaths(peaks, 10, 4, 2);
    expect(played.bars.match(/M/g)).toHaveLength(WAVEFORM_BARS);
    // Every bar of the window is loud (height 23 * 0.9), and each gets a cap above 0.78.
    expect(played.bars).not.toContain('v2.20');
    expect(played.peaks.match(/M/g)).toHaveLength(WAVEFORM_BARS);
    const start = waveformPaths(peaks, 10, 0, 2);
    expect(start.peaks).toBe('');
    // Without peaks: placeholder ripple, no caps.
    expect(waveformPaths(null, 10, 0, 2).peaks).toBe('');
  });

  it.each([
    ['overlay', 'Overlay 1', 0, { shown: 'Overlay 1', positional: 'Overlay 1', isDefault: true }],
    ['overlay', 'overlay 7', 1, { shown: 'Overlay 2', positional: 'Overlay 2', isDefault: true }],
    ['overlay', 'Roads', 0, { shown: 'Roads', positional: 'Overlay 1', isDefault: false }],
    ['audio', 'Audio 1', 0, { shown: 'Audio 1', positional: 'Audio 1', isDefault: true }],
    // Only overlay names of another number count as default.
    ['audio', 'Audio 3', 0, { shown: 'Audio 3', positional: 'Audio 1', isDefault: false }],
  ] as const)('labels the %s track %s at place %i', (kind, name, index, expected) => {
    const label = kind === 'overlay' ? 'Overlay' : 'Audio';
    expect(trackLabelNames(kind, name, index, label)).toEqual(expected);
  });

  it('colours blocks per kind and dims invisible clips', () => {
    const clip = { id: 'c', trackId: 't', name: 'c', start: 2.6, duration: 1.3, visible: true };
    const style = clipBlockStyle('overlay', clip, 13) as Record<string, string>;
    expect(style.left).toBe('20%');
    expect(style.width).toBe('10%');
    expect([style['--clip-stroke'], style['--clip-fill'], style['--clip-opacity']]).toEqual(['#d9b968', '#8e7341', '0.86']);
    const subtitle = clipBlockStyle('screen', { ...clip, visible: false, role: 'subtitle' }, 13) as Record<string, string>;
    expect([subtitle['--clip-stroke'], subtitle['--clip-fill'], subtitle['--clip-opacity']]).toEqual(['#66d8ca', '#66d8ca', '0.34']);
    const text = clipBlockStyle('screen', { ...clip, type: 'text' }, 13) as Record<string, string>;
    expect(text['--clip-stroke']).toBe('#f2efe2');
    expect((clipBlockStyle('audio', clip, 13) as Record<string, string>)['--clip-opacity']).toBe('0.78');
  });
});
