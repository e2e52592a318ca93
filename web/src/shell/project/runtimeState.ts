// The composition root's runtime record: canvas aspect, pending globe tile loads,
// preview flag and timeline zoom.

export interface RuntimeState {
  activeCanvasAspectId: string;
  pendingGlobeTileLoads: number;
  previewing: boolean;
  timelineZoom: number;
}

/** The composition root's small shared record; any field may be overridden at creation. */
export function runtimeState(overrides: Partial<RuntimeState> = {}): RuntimeState {
  return { activeCanvasAspectId: "16:9", pendingGlobeTileLoads: 0, previewing: false, timelineZoom: 1, ...overrides };
}
