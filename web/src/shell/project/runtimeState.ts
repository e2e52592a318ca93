// The composition root's runtime record: canvas aspect, pending globe tile loads,
// the preview and export flags and timeline zoom. The flags are the state the
// code reads; the body classes are drawn from them, never read back.
import { PROJECT_DEFAULTS } from "../../model/project/projectDefaults";

export interface RuntimeState {
  activeCanvasAspectId: string;
  pendingGlobeTileLoads: number;
  previewing: boolean;
  exporting: boolean;
  timelineZoom: number;
}

/** The composition root's small shared record; any field may be overridden at creation. */
export function runtimeState(overrides: Partial<RuntimeState> = {}): RuntimeState {
  return {
    activeCanvasAspectId: PROJECT_DEFAULTS.activeCanvasAspectId,
    pendingGlobeTileLoads: 0,
    previewing: false,
    exporting: false,
    timelineZoom: 1,
    ...overrides,
  };
}
