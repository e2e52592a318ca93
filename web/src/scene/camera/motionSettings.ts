// The easing given to new keyframes and the camera speed value, kept for the
// life of the page and shown in the motion-controls island of the settings drawer.
import { clamp } from '../../model/numeric';
import type { KeyframeEasing } from '../../model/keyframes';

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

export interface MotionSettingsDeps {
  getSurfaceSlot(name: string): Element | null;
  /** Draws the island (MotionControls) into its slot; the shell hands it in. */
  mountMotionControls?(slot: Element, props: MotionControlsProps): void;
  markProjectChanged(label: string): void;
  t(key: string): string;
}

export function motionSettings(deps: MotionSettingsDeps) {
  let speed = 1;
  let easing: KeyframeEasing = 'easeInOutCubic';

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
    deps.mountMotionControls?.(slot, { speed, easing, t: deps.t, onSpeedChange: setSpeed, onEasingChange: setEasing });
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
