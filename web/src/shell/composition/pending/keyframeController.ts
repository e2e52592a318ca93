// Placeholder until camera keyframe editing is wired: capturing says so.
import { inactiveOperations } from './standIn';

export function keyframeController(deps: { setStatus(text: string): void }) {
  const notYet = () => deps.setStatus('Camera keyframes are not available yet');
  return {
    ...inactiveOperations('suppressSelectedKeyframeCameraSync', 'toggleCameraKeyframeAtPlayhead', 'syncCameraPathPreview', 'toggleCameraPathPreview', 'smoothCameraPathTiming', 'deleteSelectedKeyframe'),
    captureCurrentCamera: notYet,
  };
}
