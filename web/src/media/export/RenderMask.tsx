// The full-window render overlay of a running export: the clear wipe up to
// the progress, the climbing percentage and the cancel button
// ("#cancelExport", handled by the global input handler).
import { useEffect, useRef, useState } from 'react';
import type { CSSProperties } from 'react';
import { useTranslate } from '../../kit/shell-context';
import { useStudioSelector } from '../../kit/studio-provider';
import type { StudioState } from '../../kit/store';
import { createPercentTween } from './animatedPercent';
import './export.css';

const selectProgress = (state: StudioState) => state.ui.renderProgress;
const selectExporting = (state: StudioState) => state.ui.exporting;

export function useAnimatedPercent(progress: number): number {
  const tween = useRef(createPercentTween(progress));
  const [shown, setShown] = useState(() => tween.current.value());
  useEffect(() => {
    setShown(tween.current.setTarget(progress, performance.now()));
    let request = 0;
    const step = (now: number) => {
      const { value, done } = tween.current.frame(now);
      setShown(value);
      if (!done) request = requestAnimationFrame(step);
    };
    request = requestAnimationFrame(step);
    return () => cancelAnimationFrame(request);
  }, [progress]);
  return shown;
}

export function RenderMask() {
  const t = useTranslate();
  const { progress, title, detail } = useStudioSelector(selectProgress);
  const exporting = useStudioSelector(selectExporting);
  const clamped = Number.isFinite(progress) ? Math.min(1, Math.max(0, progress)) : 0;
  const percent = useAnimatedPercent(clamped);
  const style = { '--render-progress': `${clamped * 100}%`, '--render-angle': `${clamped * 360}deg` } as CSSProperties;
  return (
    <div id="renderMask" className="render-mask app-render-mask" aria-hidden={!exporting} style={style}>
      <div id="renderClear" className="render-clear" />
      <div className="render-panel glass">
        <div id="progressRing" className="progress-ring">
          <span id="progressPercent">{percent}%</span>
        </div>
        <div className="render-copy">
          <small>{t('frameRender')}</small>
          <strong id="renderTitle">{title || t('preparingTimeline')}</strong>
          <span id="renderDetail">{detail || t('samplingCameraPath')}</span>
        </div>
      </div>
      <button type="button" id="cancelExport" className="render-cancel" disabled={!exporting}>
        {t('cancel')}
      </button>
    </div>
  );
}
