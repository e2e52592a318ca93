// What the assistant's controllers read and ask of the rest of the studio
// besides the editing lists (kit/studioLists): the project's variables and
// the operations the composition root hands over.
import type { SelectedItem } from '../../model/timeline/timelineModel';
import type { ExportSettings } from '../../kit/store';

export interface AssistantVariables {
  readonly currentProjectName: string;
  readonly currentProjectPath: string | null;
  readonly baseProjectDuration: number;
  readonly currentTimelineTime: number;
  readonly selectedItem: SelectedItem | null;
  readonly production?: unknown;
  readonly activeImagerySource: string;
  readonly imagerySaturation: number;
  readonly mapStyle: string;
  readonly terrainEnabled: boolean;
  readonly terrainExaggeration: number;
  readonly placeLabelsEnabled: boolean;
  readonly placeLabelsSource: string;
  readonly atmosphereEnabled: boolean;
  readonly vectorPlaceLabelsEnabled: boolean;
  readonly vectorPlaceLabelSize: number;
}

/** The studio's runtime values the assistant reads. */
export interface AssistantRuntime {
  readonly activeCanvasAspectId: string;
}

/** What the assistant asks of the rest of the studio. */
export interface AssistantOperations {
  t(key: string): string;
  getLanguage(): string;
  setStatus(text: string): void;
  setPanelOpen(name: string, open: boolean): void;
  isPanelOpen(name: string): boolean;
  /** The project's change mark without an undo entry (a committed transaction already made one). */
  markProjectChangedWithoutHistory(label: string): void;
  /** The project's change mark with one undo entry (none inside an open transaction). */
  markProjectChanged(label: string): void;
  renderTimeline(): void;
  renderInspector(): void;
  renderAssetLibrary(): void;
  refreshExportSummary(): void;
  sortKeyframes(): void;
  getTimelineDuration(): number;
  setCurrentTimelineTime(seconds: number): void;
  syncProjectControls(): void;
  setSelectedItem(item: SelectedItem | null): void;
  getProduction(): unknown;
  setProduction(production: unknown): void;
  getExportSettings(): ExportSettings;
  setExportSettings(patch: Partial<ExportSettings>): void;
}
