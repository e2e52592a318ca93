// Test support: the project state and editing lists of a fresh interface.
import type { ProjectState } from "./projectController";
import { NEW_PROJECT_COUNTERS, UNTITLED_PROJECT_NAME } from "../../model/project/projectDocument";
import { PROJECT_DEFAULTS } from "../../model/project/projectDefaults";
import type { EditingLists } from "../../model/project/projectTypes";

export function initialProjectState(): ProjectState {
  return {
    ...PROJECT_DEFAULTS,
    currentProjectName: UNTITLED_PROJECT_NAME,
    currentProjectPath: null,
    isApplyingProject: false,
    activeLanguage: "en",
    selectedItem: null,
    currentTimelineTime: 0,
    ...NEW_PROJECT_COUNTERS,
  };
}

export function emptyEditingLists(): EditingLists {
  return { assets: [], keyframes: [], cameraShots: [], overlayTracks: [], screenTracks: [], effectTracks: [], audioTracks: [] };
}
