// The stage: scene tools, the canvas box that hosts the globe, and the
// overlay controls in its corners. Clicks reach their controllers through
// document-level delegation, so the buttons carry no handlers.
import type { ReactNode } from 'react';
import { formatTimecode } from '../model/numeric';
import { Icon } from '../kit/icon';
import { useTranslate } from '../kit/shell-context';
import type { StudioState } from '../kit/store';
import { useStudioSelector } from '../kit/studio-provider';
import { SurfaceSlot } from '../kit/surface-slots';

const SCENE_TOOLS = [
  { id: 'resetGlobalView', icon: 'target-globe', label: 'resetGlobalView' },
  { id: 'openPlaceSearch', icon: 'search', label: 'placeSearch' },
  { id: 'drawPoint', icon: 'draw-point', label: 'drawPoint', drawMode: 'point' },
  { id: 'drawLine', icon: 'draw-line', label: 'drawLine', drawMode: 'line' },
  { id: 'drawArea', icon: 'draw-area', label: 'drawArea', drawMode: 'area' },
] as const;

const selectReadout = (state: StudioState) => state.ui.cameraReadout;
const selectAspect = (state: StudioState) => state.ui.activeCanvasAspectId;
const selectTime = (state: StudioState) => state.timeline.currentTime;
const selectPreviewing = (state: StudioState) => state.ui.previewing;

function SceneToolButton({ id, icon, label, drawMode }: { id: string; icon: string; label: string; drawMode?: string }) {
  return (
    <button id={id} className="scene-tool-button" type="button" title={label} aria-label={label} data-draw-mode={drawMode}>
      <Icon name={icon} />
    </button>
  );
}

function SceneButton({ id, icon, label, className = 'scene-control' }: { id: string; icon: string; label: string; className?: string }) {
  return (
    <button id={id} className={className} type="button" title={label} aria-label={label}>
      <Icon name={icon} />
    </button>
  );
}

export function SceneViewport({ screenLayer }: { screenLayer?: ReactNode }) {
  const t = useTranslate();
  const readout = useStudioSelector(selectReadout);
  const aspectId = useStudioSelector(selectAspect);
  const currentTime = useStudioSelector(selectTime);
  const previewing = useStudioSelector(selectPreviewing);
  const previewLabel = t(previewing ? 'pausePreview' : 'playPreview');
  return (
    <section className="stage">
      <div className="viewer-workspace">
        <div className="scene-toolbar" aria-label="Scene tools">
          {SCENE_TOOLS.map((tool) => (
            <SceneToolButton key={tool.id} id={tool.id} icon={tool.icon} label={t(tool.label)} drawMode={'drawMode' in tool ? tool.drawMode : undefined} />
          ))}
        </div>
        <div id="sceneCanvas" className="viewer-shell">
          <div id="cesiumContainer" />
          {screenLayer}
          <div className="viewer-title glass">
            <span>Player</span>
            <input id="shotName" type="text" />
          </div>
          <div className="camera-hud glass">
            <span>Camera</span>
            <strong>{readout}</strong>
          </div>
        </div>
      </div>
      <div className="scene-corner-controls">
        <button
          id="aspectButton"
          className="scene-control icon-text aspect-button"
          type="button"
          title={t('canvasAspectRatio')}
          aria-label={t('canvasAspectRatio')}
        >
          <Icon name="aspect" />
          <span>{aspectId === 'fit' ? 'Fit' : aspectId}</span>
        </button>
        <SurfaceSlot name="aspectMenu" className="aspect-menu glass" />
        <SceneButton id="fullscreenPreview" icon="fullscreen" label={t('fullscreenPreview')} />
      </div>
      <div className="playback-readout">
        <span>{t('playhead')}</span>
        <strong>{formatTimecode(currentTime)}</strong>
      </div>
      <div className="scene-playback-controls" aria-label={t('playPreview')}>
        <SceneButton id="jumpStart" icon="skip-start" label={t('jumpStart')} />
        <button
          id="previewPath"
          className={`scene-control primary-transport${previewing ? ' is-playing' : ''}`}
          type="button"
          title={previewLabel}
          aria-label={previewLabel}
        >
          <Icon name="play" className="transport-play-icon" />
          <Icon name="pause" className="transport-pause-icon" />
        </button>
        <SceneButton id="jumpEnd" icon="skip-end" label={t('jumpEnd')} />
      </div>
    </section>
  );
}
