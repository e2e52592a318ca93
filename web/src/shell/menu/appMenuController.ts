// The lower half of the project menu: help, feedback and the info panel (About
// or Terms of Service). The menu raises window events; this controller answers.
import { mountInfoModal, type IslandMount } from '../../kit/islands';
import { getSurfaceSlot } from '../../kit/surface-slots';
import { FEEDBACK_LABEL_KEYS, type FeedbackLabels } from '../../media/account/feedbackLabels';

export const APP_MENU_EVENTS = {
  openHelp: 'vistaroam:open-help',
  openFeedback: 'vistaroam:open-feedback',
  openInfoPanel: 'vistaroam:open-info-panel',
} as const;

/** The product's own site; a reserved name until the site has an address. */
export const PRODUCT_WEBSITE_URL = 'https://vistaroam.example/';

export type InfoPanelKind = 'about' | 'terms';

export interface AppMenuDeps {
  authController: { ensureAuthenticated(): boolean | Promise<boolean>; syncFeedbackForm(): void };
  setPanelOpen(name: string, open: boolean): void;
  setStatus(text: string): void;
  t(key: string): string;
  /** The feedback form's island; without it the form is not drawn. */
  mountFeedbackModal?: IslandMount<{ labels: FeedbackLabels }>;
  target?: Pick<EventTarget, 'addEventListener'>;
}

export function appMenuController(deps: AppMenuDeps) {
  const { t } = deps;
  let kind: InfoPanelKind | null = null;

  function syncInfoPanel(): void {
    const shown = kind ?? 'terms';
    mountInfoModal(getSurfaceSlot('infoModal'), {
      title: t(`${shown}Title`),
      body: t(`${shown}Body`),
      closeLabel: t('close'),
      kind: shown,
      websiteLabel: t('website'),
      websiteUrl: PRODUCT_WEBSITE_URL,
    });
  }

  function syncFeedbackLanguage(): void {
    const labels = Object.fromEntries(
      Object.entries(FEEDBACK_LABEL_KEYS).map(([name, key]) => [name, t(key)]),
    ) as FeedbackLabels;
    deps.mountFeedbackModal?.(getSurfaceSlot('feedbackModal'), { labels });
  }

  async function openFeedback(): Promise<void> {
    if (!(await deps.authController.ensureAuthenticated())) return;
    deps.authController.syncFeedbackForm();
    deps.setPanelOpen('feedbackModal', true);
  }

  function openInfoPanel(event: Event): void {
    const detail = (event as CustomEvent<{ panel?: unknown } | null>).detail;
    kind = detail?.panel === 'about' ? 'about' : 'terms';
    syncInfoPanel();
    deps.setPanelOpen('infoModal', true);
  }

  return {
    wireAppMenuEvents(): void {
      const target = deps.target ?? window;
      target.addEventListener(APP_MENU_EVENTS.openHelp, () => deps.setStatus(t('helpWebsitePending')));
      target.addEventListener(APP_MENU_EVENTS.openFeedback, () => void openFeedback());
      target.addEventListener(APP_MENU_EVENTS.openInfoPanel, openInfoPanel);
    },
    syncInfoPanel,
    syncFeedbackLanguage,
    getInfoPanelKind: () => kind,
  };
}

export type AppMenuController = ReturnType<typeof appMenuController>;
