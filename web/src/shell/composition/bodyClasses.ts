// The page's classes drawn from the studio's state: "is-exporting" while an
// export runs. Code asks the state, never the class.
import type { StudioState } from '../../kit/store';

export function drawBodyClasses(
  body: HTMLElement,
  getState: () => StudioState,
  subscribe: (listener: () => void) => () => void,
): () => void {
  const draw = () => {
    body.classList.toggle('is-exporting', getState().ui.exporting);
  };
  draw();
  return subscribe(draw);
}
