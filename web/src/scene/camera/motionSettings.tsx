// The easing given to new keyframes and the camera speed value, kept for the
// life of the page and shown in the motion-controls island of the settings drawer.
import { createRoot, type Root } from 'react-dom/client';
import { clamp } from '../overlays/numeric';
import type { KeyframeEasing } from './keyframes';

export const MOTION_CONTROLS_SLOT = 'cameraMotionControls';
export const MIN_SPEED = 0.25;
export const MAX_SPEED = 2;

export interface MotionControlsProps {
  speed: number;
  easing: KeyframeEasing;
  t(key: string): string;
  onSpeedChange(value: number): void;
  onEasingChange(value: string): void;
}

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

export interface MotionSettingsDeps {
  getSurfaceSlot(name: string): Element | null;
  markProjectChanged(label: string): void;
  t(key: string): string;
}

export function motionSettings(deps: MotionSettingsDeps) {
  let speed = 1;
  let easing: KeyframeEasing = 'easeInOutCubic';
  let root: Root | null = null;
  let rootElement: Element | null = null;

  function setSpeed(value: unknown): void {
    const v = clamp(Number(value), MIN_SPEED, MAX_SPEED);
    if (v === speed) return;
    speed = v;
    deps.markProjectChanged('Camera speed changed');
    render();
  }

  function setEasing(value: unknown): void {
    const next: KeyframeEasing = value === 'linear' ? 'linear' : 'easeInOutCubic';
    if (next === easing) return;
    easing = next;
    deps.markProjectChanged('Camera easing changed');
    render();
  }

  function render(): void {
    const slot = deps.getSurfaceSlot(MOTION_CONTROLS_SLOT);
    if (!slot) return;
    if (!root || rootElement !== slot) {
      root?.unmount();
      root = createRoot(slot);
      rootElement = slot;
    }
    root.render(<MotionControls speed={speed} easing={easing} t={deps.t} onSpeedChange={setSpeed} onEasingChange={setEasing} />);
  }

  return {
    render,
    setSpeed,
    setEasing,
    getSelectedEasing: () => easing,
    getSpeed: () => speed,
  };
}

export type MotionSettings = ReturnType<typeof motionSettings>;

/** The factory under the name the composition root uses. */
export const motionControlsController = motionSettings;
