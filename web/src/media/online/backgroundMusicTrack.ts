// Lays fitted music on the one audio track named "背景音乐": found or created,
// unlocked and emptied first, then one clip per fitted piece.
import type { AudioClip } from '../../kit/audio/audioRuntime';
import type { TimelineTrack } from '../../model/timeline/timelineModel';
import { BACKGROUND_MUSIC_TRACK, type FittedMusicClip } from './onlineAudioController';

export interface BackgroundMusicTrackDeps {
  audioTracks: TimelineTrack<AudioClip>[];
  createAudioTrack(markChanged: boolean): TimelineTrack<AudioClip>;
  addAssetToAudioWithOptions(
    assetId: string,
    options: { start: number; duration: number; fadeIn: number; fadeOut: number; volume: number; trackId: string; name: string },
    flags: { select: boolean; announce: boolean },
  ): unknown;
}

export function replaceBackgroundMusic(deps: BackgroundMusicTrackDeps, clips: readonly FittedMusicClip[]): void {
  let track = deps.audioTracks.find((candidate) => candidate.name === BACKGROUND_MUSIC_TRACK);
  if (!track) {
    track = deps.createAudioTrack(false);
    track.name = BACKGROUND_MUSIC_TRACK;
  }
  track.locked = false;
  track.clips.length = 0;
  for (const clip of clips) {
    const { assetId, ...timing } = clip;
    deps.addAssetToAudioWithOptions(assetId, { ...timing, trackId: track.id, name: BACKGROUND_MUSIC_TRACK }, { select: false, announce: false });
  }
}
