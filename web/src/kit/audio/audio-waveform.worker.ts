// Module worker: one request of channel samples in, the waveform peaks out.
import { computePeaksFromChannels } from './waveformPeaks';

self.onmessage = (event: MessageEvent<{ channels: Float32Array[]; peakCount: number; sampleLength: number }>) => {
  const { channels, peakCount, sampleLength } = event.data;
  (self as unknown as Worker).postMessage(computePeaksFromChannels(channels, peakCount, sampleLength));
};
