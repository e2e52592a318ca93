// The effect clip's kind, timing and intensity; the audio clip's timing,
// source offset, volume and fades.
import type { AudioClip } from '../../kit/audio/audioRuntime';
import type { ProjectAsset } from '../../model/projectAsset';
import type { EffectClip } from '../../model/timeline/timelineModel';
import { fixed, NumberProperty, NumberStepper, PropertyGroup, ReadonlyProperty, SelectProperty, SwitchProperty, TextProperty } from './propertyWidgets';

export function EffectClipPanel({ clip, t }: { clip: EffectClip; t(key: string): string }) {
  return (
    <>
      <PropertyGroup title={t('inspectorGeneral')}>
        <TextProperty label={t('name')} prop="effect.name" value={clip.name} />
        <SwitchProperty label={t('visible')} prop="effect.visible" checked={clip.visible} />
        <SelectProperty
          label={t('effect')}
          prop="effect.kind"
          value={clip.effect}
          options={[
            ['rain', t('rain')],
            ['snow', t('snow')],
            ['night', t('night')],
          ]}
        />
      </PropertyGroup>
      <PropertyGroup title={t('inspectorTiming')} grid>
        <NumberProperty label={t('startSeconds')} prop="effect.start" step={0.1} value={String(clip.start)} />
        <NumberProperty label={t('timeSeconds')} prop="effect.duration" step={0.1} value={String(clip.duration)} />
        <NumberStepper label={t('intensity')} prop="effect.intensity" value={fixed(clip.intensity, 2)} min={0} max={1} step={0.05} />
      </PropertyGroup>
    </>
  );
}

export function AudioClipPanel({ clip, assets, minClipDuration, t }: { clip: AudioClip; assets: readonly ProjectAsset[]; minClipDuration: number; t(key: string): string }) {
  const asset = assets.find((candidate) => candidate.id === clip.assetId);
  const length = asset?.duration ?? clip.duration;
  return (
    <>
      <PropertyGroup title={t('inspectorGeneral')}>
        <TextProperty label={t('name')} prop="audio.name" value={clip.name} />
        <ReadonlyProperty label={t('sourceAsset')} value={asset ? asset.name : t('unknownAsset')} />
        <SwitchProperty label={t('visible')} prop="audio.visible" checked={clip.visible} />
      </PropertyGroup>
      <PropertyGroup title={t('inspectorPlayback')} grid>
        <NumberProperty label={t('startSeconds')} prop="audio.start" step={0.1} value={String(clip.start)} />
        <NumberProperty label={t('timeSeconds')} prop="audio.duration" step={0.1} value={String(clip.duration)} />
        <NumberProperty label={t('audioOffset')} prop="audio.offset" step={0.1} min={0} max={Math.max(0, length - minClipDuration)} value={String(clip.offset)} />
        <NumberStepper label={t('audioVolume')} prop="audio.volume" value={fixed(clip.volume, 2)} min={0} max={1.5} step={0.01} />
        <NumberProperty label={t('fadeIn')} prop="audio.fadeIn" step={0.1} value={String(clip.fadeIn)} />
        <NumberProperty label={t('fadeOut')} prop="audio.fadeOut" step={0.1} value={String(clip.fadeOut)} />
      </PropertyGroup>
    </>
  );
}
