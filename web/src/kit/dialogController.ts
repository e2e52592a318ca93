// The open/closed flags of the application's dialogs, and the two dialogs whose
// contents a controller keeps: export complete and the drawn-shape confirmation.
import { formatExportElapsed } from '../model/export/exportSettings';
import type { IslandMount } from './islands';
import { getSurfaceSlot } from './surface-slots';

export interface ExportCompleteProps {
  title: string;
  detail: string;
  outputPathLabel: string;
  path: string;
  revealLabel: string;
  closeLabel: string;
}

export interface DrawConfirmProps {
  title: string;
  detail: string;
  importLabel: string;
  cancelLabel: string;
  closeLabel: string;
  /** The shape is being stored: its buttons wait. */
  saving: boolean;
}

export interface PendingDrawAsset {
  mode: string;
  pointCount: number;
  saving?: boolean;
}

export interface DialogControllerDeps {
  getPendingDrawAsset(): PendingDrawAsset | null | undefined;
  getDrawConfirmDetail(mode: string, pointCount: number): string;
  onPanelOpenChanged?(name: string, open: boolean): void;
  t(key: string): string;
  /** The islands that draw the two dialogs; without one, its dialog is not drawn. */
  mountExportCompleteModal?: IslandMount<ExportCompleteProps>;
  mountDrawConfirmModal?: IslandMount<DrawConfirmProps>;
}

export function dialogController(deps: DialogControllerDeps) {
  const { t } = deps;
  const open = new Map<string, boolean>();
  let lastExportPath = '';
  let lastExportElapsedMs: number | undefined;

  function setPanelOpen(name: string, value: boolean): void {
    open.set(name, value);
    deps.onPanelOpenChanged?.(name, value);
  }

  function exportCompleteProps(): ExportCompleteProps {
    return {
      title: t('exportComplete'),
      detail: formatExportElapsed(lastExportElapsedMs, t('exportElapsed')),
      outputPathLabel: t('outputPath'),
      path: lastExportPath,
      revealLabel: t('revealInFolder'),
      closeLabel: t('close'),
    };
  }

  function drawConfirmProps(pending: PendingDrawAsset | null | undefined): DrawConfirmProps {
    return {
      title: t('addDrawingToAssets'),
      detail: pending ? deps.getDrawConfirmDetail(pending.mode, pending.pointCount) : t('drawingTemporaryHint'),
      importLabel: t('import'),
      cancelLabel: t('cancel'),
      closeLabel: t('close'),
      saving: pending?.saving === true,
    };
  }

  function syncExportCompleteDialog(): void {
    deps.mountExportCompleteModal?.(getSurfaceSlot('exportCompleteModal'), exportCompleteProps());
  }

  return {
    isPanelOpen: (name: string) => open.get(name) ?? false,
    setPanelOpen,
    showExportCompleteDialog({ path, elapsedMs }: { path: string; elapsedMs?: number }): void {
      lastExportPath = path;
      lastExportElapsedMs = elapsedMs;
      syncExportCompleteDialog();
      setPanelOpen('exportCompleteModal', true);
    },
    syncExportCompleteDialog,
    syncDrawConfirmDialog(pending: PendingDrawAsset | null | undefined = deps.getPendingDrawAsset()): void {
      deps.mountDrawConfirmModal?.(getSurfaceSlot('drawConfirmModal'), drawConfirmProps(pending));
    },
    getLastExportPath: () => lastExportPath,
    exportCompleteProps,
    drawConfirmProps,
  };
}

export type DialogController = ReturnType<typeof dialogController>;
