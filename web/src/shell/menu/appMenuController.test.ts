import { act } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { registerSurfaceSlot } from '../../kit/surface-slots';
import '../../kit/test-render';
import { appMenuController } from './appMenuController';
import { FEEDBACK_LABEL_KEYS } from '../../media/account/feedbackLabels';

// The info panel's island keeps one rendering root for the page, so the file
// shares one slot.
const slot = document.createElement('div');
document.body.append(slot);
registerSurfaceSlot('infoModal', slot);

function setup(loggedIn: boolean) {
  const target = new EventTarget();
  let language = 'en';
  const t = (key: string) => `${language}:${key}`;
  const deps = {
    authController: { ensureAuthenticated: vi.fn(async () => loggedIn), syncFeedbackForm: vi.fn() },
    setPanelOpen: vi.fn(),
    setStatus: vi.fn(),
    t: (key: string) => t(key),
    mountFeedbackModal: vi.fn(),
    target,
  };
  const controller = appMenuController(deps);
  controller.wireAppMenuEvents();
  const send = (name: string, detail?: unknown) => act(() => void target.dispatchEvent(new CustomEvent(name, { detail })));
  return { controller, deps, send, slot, setLanguage: (next: string) => void (language = next) };
}

describe('application menu', () => {
  it.each([
    [{ panel: 'about' }, 'about'],
    [{ panel: 'About' }, 'terms'],
    [{ panel: 'terms' }, 'terms'],
    [undefined, 'terms'],
  ])('the info panel for %j shows %s', (detail, kind) => {
    const { controller, deps, send, slot } = setup(true);
    send('vistaroam:open-info-panel', detail);
    expect(controller.getInfoPanelKind()).toBe(kind);
    expect(slot.querySelector('#infoModalTitle')!.textContent).toBe(`en:${kind}Title`);
    expect(slot.querySelector('.about-product-card') !== null).toBe(kind === 'about');
    expect(deps.setPanelOpen).toHaveBeenCalledExactlyOnceWith('infoModal', true);
  });

  it('re-syncing after a language change keeps the kind', () => {
    const { controller, send, slot, setLanguage } = setup(true);
    send('vistaroam:open-info-panel', { panel: 'about' });
    setLanguage('zh-CN');
    act(() => controller.syncInfoPanel());
    expect(slot.querySelector('#infoModalBody')!.textContent).toBe('zh-CN:aboutBody');
  });

  it('help only sets the status text', () => {
    const { deps, send } = setup(true);
    send('vistaroam:open-help');
    expect(deps.setStatus).toHaveBeenCalledExactlyOnceWith('en:helpWebsitePending');
    expect(deps.setPanelOpen).not.toHaveBeenCalled();
  });

  it.each([
    [true, [['feedbackModal', true]], 1],
    [false, [], 0],
  ])('feedback when logged in is %s', async (loggedIn, opened, synced) => {
    const { deps, send } = setup(loggedIn);
    send('vistaroam:open-feedback');
    await vi.waitFor(() => expect(deps.authController.ensureAuthenticated).toHaveBeenCalled());
    await Promise.resolve();
    expect(deps.setPanelOpen.mock.calls).toEqual(opened);
    expect(deps.authController.syncFeedbackForm).toHaveBeenCalledTimes(synced);
  });

  it('gives the feedback form every label translated', () => {
    const { controller, deps } = setup(true);
    controller.syncFeedbackLanguage();
    const { labels } = deps.mountFeedbackModal.mock.calls[0][1];
    expect(Object.keys(labels)).toEqual(Object.keys(FEEDBACK_LABEL_KEYS));
    expect(labels.submit).toBe('en:feedbackSubmit');
  });
});
