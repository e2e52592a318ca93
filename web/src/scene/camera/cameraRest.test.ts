import { describe, expect, it } from 'vitest';
import { watchCameraRest } from './cameraRest';

function fakeEvent() {
  const listeners = new Set<() => void>();
  return {
    listeners,
    addEventListener: (listener: () => void) => (listeners.add(listener), () => void listeners.delete(listener)),
    raise: () => listeners.forEach((listener) => listener()),
  };
}

function setup() {
  const clock = { ms: 0 };
  const postUpdate = fakeEvent();
  const moveEnd = fakeEvent();
  const camera = {
    positionWC: { x: 6_400_000, y: 0, z: 0 },
    directionWC: { x: -1, y: 0, z: 0 },
    upWC: { x: 0, y: 0, z: 1 },
    moveEnd,
  };
  const scene = { postUpdate, cameraEventWaitTime: 500 };
  let rests = 0;
  const stop = watchCameraRest(scene, camera, () => (rests += 1), () => clock.ms);
  /** Draws frames 50 ms apart for `ms`, calling `change` before each. */
  const frames = (ms: number, change: () => void = () => {}) => {
    for (let t = 0; t < ms; t += 50) {
      clock.ms += 50;
      change();
      postUpdate.raise();
    }
  };
  frames(100);
  return { camera, frames, moveEnd, postUpdate, stop, rests: () => rests };
}

describe('the end of a camera movement', () => {
  it('ends a movement that rests within rounding, once, though CesiumJS never ends it', () => {
    const { camera, frames, moveEnd, rests } = setup();
    camera.positionWC.x -= 5000;
    frames(50);
    // The orientation creeps by a rounding error in each frame.
    frames(450, () => (camera.directionWC.y += 1e-15));
    expect(rests()).toBe(0);
    frames(200, () => (camera.directionWC.y += 1e-15));
    expect(rests()).toBe(1);
    frames(2000, () => (camera.directionWC.y += 1e-15));
    moveEnd.raise();
    expect(rests()).toBe(1);
  });

  it('ends a movement on moveEnd when that comes first, and not again', () => {
    const { camera, frames, moveEnd, rests } = setup();
    camera.upWC.y += 0.01;
    frames(50);
    moveEnd.raise();
    frames(2000);
    expect(rests()).toBe(1);
  });

  it('does not end a slow movement while it goes on, and calls on a bare moveEnd', () => {
    const { camera, frames, moveEnd, rests } = setup();
    frames(3000, () => (camera.positionWC.z += 0.01));
    expect(rests()).toBe(0);
    frames(600);
    expect(rests()).toBe(1);
    moveEnd.raise();
    expect(rests()).toBe(1);
    moveEnd.raise();
    expect(rests()).toBe(2);
  });

  it('a new movement after an early end is ended again, by whichever comes first', () => {
    const { camera, frames, moveEnd, rests } = setup();
    camera.positionWC.x -= 10;
    frames(600);
    expect(rests()).toBe(1);
    camera.positionWC.x -= 10;
    frames(100);
    moveEnd.raise();
    expect(rests()).toBe(2);
    frames(1000);
    expect(rests()).toBe(2);
  });

  it('stops watching', () => {
    const { postUpdate, moveEnd, stop } = setup();
    stop();
    expect(postUpdate.listeners.size + moveEnd.listeners.size).toBe(0);
  });
});
