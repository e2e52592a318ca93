// Animation state of a text element at a timeline time: entrance, loop and
// exit curves. The preview layer and the export compositor share it.
import { clampNumber } from '../../model/screen/screenColors';
import { defaultTextAnimation, type ScreenClip } from '../../model/screen/screenElements';

export interface TextAnimationState {
  opacity: number;
  translateX: number;
  translateY: number;
  scale: number;
  rotation: number;
  blur: number;
  glow: number;
  text?: string;
}

export function screenTextAnimationState(clip: Pick<ScreenClip, 'start' | 'duration' | 'name' | 'textAnimation' | 'textStyle'>, t: number): TextAnimationState {
  const defaults = defaultTextAnimation();
  const animation = clip.textAnimation ?? defaults;
  // A stored animation may lack its durations: they read as the defaults.
  const seconds = (value: unknown, fallback: number) => (typeof value === 'number' && Number.isFinite(value) ? value : fallback);
  const duration = Math.max(0, clip.duration);
  const local = clampNumber(t - clip.start, 0, duration);
  const enter = Math.min(Math.max(0, seconds(animation.enterDuration, defaults.enterDuration)), 0.45 * duration);
  const exit = Math.min(Math.max(0, seconds(animation.exitDuration, defaults.exitDuration)), 0.45 * duration);
  const exitStart = Math.max(0, duration - exit);
  const state: TextAnimationState = { opacity: 1, translateX: 0, translateY: 0, scale: 1, rotation: 0, blur: 0, glow: 0 };

  if (enter > 0 && local < enter) {
    const p = local / enter;
    const l = 1 - (1 - p) ** 5;
    switch (animation.enter) {
      case 'fade-up':
        state.opacity *= l;
        state.translateY += (1 - l) * 18;
        break;
      case 'scale-pop':
        state.opacity *= l;
        state.scale *= 0.82 + 0.18 * l;
        break;
      case 'slide-left':
        state.opacity *= l;
        state.translateX -= (1 - l) * 34;
        break;
      case 'blur-in':
        state.opacity *= l;
        state.blur += (1 - l) * 8;
        break;
      case 'typewriter':
        if (clip.textStyle) {
          const source = [...(clip.textStyle.text || clip.name)];
          state.text = source.slice(0, Math.max(1, Math.ceil(source.length * clampNumber(p, 0, 1)))).join('');
        }
        break;
    }
  }

  if (animation.loop !== 'none') {
    const phase = Math.max(0, local - enter) * 2 * Math.PI;
    const m = Math.sin(0.82 * phase);
    if (animation.loop === 'float') state.translateY += 5 * m;
    else if (animation.loop === 'pulse') state.scale *= 1 + 0.035 * m;
    else if (animation.loop === 'glow') state.glow = 0.5 + 0.5 * Math.sin(0.7 * phase);
    else if (animation.loop === 'wiggle') state.rotation += 1.4 * m;
  }

  if (exit > 0 && local > exitStart) {
    const q = ((local - exitStart) / exit) ** 4;
    switch (animation.exit) {
      case 'fade-down':
        state.opacity *= 1 - q;
        state.translateY += 18 * q;
        break;
      case 'scale-out':
        state.opacity *= 1 - q;
        state.scale *= 1 - 0.12 * q;
        break;
      case 'slide-right':
        state.opacity *= 1 - q;
        state.translateX += 34 * q;
        break;
      case 'blur-out':
        state.opacity *= 1 - q;
        state.blur += 8 * q;
        break;
    }
  }
  state.opacity = clampNumber(state.opacity, 0, 1);
  return state;
}
