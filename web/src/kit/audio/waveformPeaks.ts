// Reduces decoded audio to a fixed number of peaks (0..1), shared by the
// waveform worker and the interface thread.
export const WAVEFORM_PEAK_COUNT = 1800;

export function computePeaksFromChannels(channels: readonly Float32Array[], count: number, sampleLength: number): number[] {
  const bucket = Math.max(1, Math.floor(sampleLength / count));
  const peaks = new Array<number>(count).fill(0);
  for (let i = 0; i < count; i += 1) {
    const from = i * bucket;
    const to = Math.min(sampleLength, from + bucket);
    let peak = 0;
    for (const channel of channels) {
      for (let j = from; j < to; j += 1) {
        const v = Math.abs(channel[j] ?? 0);
        if (v > peak) peak = v;
      }
    }
    peaks[i] = Math.min(1, peak);
  }
  const top = Math.max(0.001, ...peaks);
  return peaks.map((peak) => (peak / top) ** 0.72);
}
