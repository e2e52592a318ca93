// The motion-controls island: the camera speed slider and the easing select.
import type { MotionControlsProps } from './motionSettings';

export function MotionControls({ speed, easing, t, onSpeedChange, onEasingChange }: MotionControlsProps) {
  return (
    <div className="settings-controls">
      <label>
        <span>{t('shotSpeed')}</span>
        <input
          id="speedControl"
          type="range"
          min="0.25"
          max="2"
          step="0.05"
          value={speed}
          onChange={(event) => onSpeedChange(event.currentTarget.valueAsNumber)}
        />
      </label>
      <label>
        <span>{t('easing')}</span>
        <select id="easingSelect" value={easing} onChange={(event) => onEasingChange(event.currentTarget.value)}>
          <option value="easeInOutCubic">{t('easeInOutCubic')}</option>
          <option value="linear">{t('linear')}</option>
        </select>
      </label>
    </div>
  );
}
