// Test support: the project state and editing lists of a fresh interface.
import type { ProjectState } from "./projectController";
import { NEW_PROJECT_COUNTERS } from "./projectDocument";
import type { EditingLists } from "./projectTypes";

export function initialProjectState(): ProjectState {
  return {
    currentProjectName: "Untitled Earth Project",
    currentProjectPath: null,
    isApplyingProject: false,
    baseProjectDuration: 10,
    activeCanvasAspectId: "16:9",
    activeTheme: "carbon",
    activeLanguage: "en",
    atmosphereEnabled: true,
    placeLabelsEnabled: false,
    vectorPlaceLabelsEnabled: false,
    terrainEnabled: true,
    placeLabelsSource: "arcgis-boundaries-places",
    activeImagerySource: "arcgis-world-imagery",
    mapStyle: "default",
    imagerySaturation: 1.15,
    terrainExaggeration: 1,
    vectorPlaceLabelSize: 1,
    selectedItem: null,
    currentTimelineTime: 0,
    ...NEW_PROJECT_COUNTERS,
  };
}

export function emptyEditingLists(): EditingLists {
  return { assets: [], keyframes: [], cameraShots: [], overlayTracks: [], screenTracks: [], effectTracks: [], audioTracks: [] };
}
