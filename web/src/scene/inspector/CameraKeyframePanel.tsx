// The camera keyframe's name, time, easing, hold and transition, and its pose.
import type { CameraKeyframe } from '../../model/keyframes';
import { fixed, NumberProperty, NumberStepper, PropertyGroup, rounded, SelectProperty, TextProperty } from './propertyWidgets';

export function CameraKeyframePanel({ keyframe, t }: { keyframe: CameraKeyframe; t(key: string): string }) {
  return (
    <>
      <PropertyGroup title={t('inspectorGeneral')}>
        <TextProperty label={t('name')} prop="camera.name" value={keyframe.name} />
        <NumberProperty label={t('timeSeconds')} prop="camera.time" step={0.1} min={0} value={String(keyframe.time)} />
        <SelectProperty
          label={t('easing')}
          prop="camera.easing"
          value={keyframe.easing}
          options={[
            ['easeInOutCubic', t('easeInOutCubic')],
            ['linear', t('linear')],
          ]}
        />
        <NumberStepper label={t('cameraHold')} prop="camera.hold" value={rounded(keyframe.hold)} min={0} max={3600} step={1} />
        <SelectProperty
          label={t('cameraTransition')}
          prop="camera.transition"
          value={keyframe.transition ?? 'smooth'}
          options={[
            ['smooth', t('cameraTransitionSmooth')],
            ['flyTo', t('cameraTransitionFlyTo')],
            ['cut', t('cameraTransitionCut')],
          ]}
        />
      </PropertyGroup>
      <PropertyGroup title={t('inspectorTransform')} grid>
        <NumberProperty label={t('longitude')} prop="camera.lon" step={0.001} value={fixed(keyframe.lon, 3)} />
        <NumberProperty label={t('latitude')} prop="camera.lat" step={0.001} value={fixed(keyframe.lat, 3)} />
        <NumberProperty label={t('height')} prop="camera.height" step={100} value={rounded(keyframe.height)} />
        <NumberProperty label={t('heading')} prop="camera.heading" step={1} value={rounded(keyframe.heading)} />
        <NumberProperty label={t('cameraPitch')} prop="camera.pitch" step={1} value={rounded(keyframe.pitch)} />
        <NumberProperty label={t('roll')} prop="camera.roll" step={1} value={rounded(keyframe.roll)} />
      </PropertyGroup>
    </>
  );
}
