// Re-syncs every surface that holds translated texts after a language change,
// and puts the theme on the document element.

export const LANGUAGE_SYNC_ORDER = [
  'syncProjectControls',
  'authSyncAuthUi',
  'authRestoreActiveTab',
  'authSyncProfileUi',
  'syncDrawConfirmDialog',
  'appMenuSyncInfoPanel',
  'setPreviewing',
  'syncCameraPathPreview',
  'labelPackSyncManager',
  'appMenuSyncFeedbackLanguage',
  'aiAssistantSyncDialog',
  'syncExportCompleteDialog',
  'renderAssetLibrary',
  'renderTimeline',
  'renderInspector',
  'previewCanvasRenderAspectMenu',
  'refreshExportSummary',
] as const;

type SyncName = (typeof LANGUAGE_SYNC_ORDER)[number];

export type AppearanceDeps = { [K in Exclude<SyncName, 'setPreviewing'>]: () => void } & {
  setPreviewing(previewing: boolean): void;
  previewingState(): boolean;
  doc?: Document;
};

export function appearanceController(deps: AppearanceDeps) {
  return {
    applyLanguage(): void {
      for (const name of LANGUAGE_SYNC_ORDER) {
        if (name === 'setPreviewing') deps.setPreviewing(deps.previewingState());
        else deps[name]();
      }
    },
    applyTheme(theme: string): void {
      (deps.doc ?? document).documentElement.setAttribute('data-theme', theme);
    },
  };
}

export type AppearanceController = ReturnType<typeof appearanceController>;
