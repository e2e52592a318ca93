// The studio's editing lists, each with the element type its editors use.
// The composition root keeps them; the assistant reads and edits them.
import type { AudioClip } from './audio/audioRuntime';
import type { ProjectAsset } from '../model/projectAsset';
import type { ScreenClip } from '../model/screen/screenElements';
import type { CameraKeyframe } from '../model/keyframes';
import type { EffectClip, OverlayClip, TimelineTrack } from '../model/timeline/timelineModel';
import type { CameraShot } from '../model/project/projectTypes';

export interface StudioLists {
  keyframes: CameraKeyframe[];
  cameraShots: CameraShot[];
  assets: ProjectAsset[];
  overlayTracks: TimelineTrack<OverlayClip>[];
  screenTracks: TimelineTrack<ScreenClip>[];
  effectTracks: TimelineTrack<EffectClip>[];
  audioTracks: TimelineTrack<AudioClip>[];
}
