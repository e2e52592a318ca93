// Places the application dialogs on the page, in a fixed order. Dialogs of other
// parts of the interface are handed in, so this host depends only on their slots.
import type { ComponentType } from "react";
import type { StudioReadiness } from "../composition/studioReadiness";
import { SurfaceSlot } from "../../kit/surface-slots";
import { NewProjectDialog } from "./NewProjectDialog";
import { ProjectHub } from "./ProjectHub";

export interface ModalHostProps {
  ProfileDialog?: ComponentType;
  ExportDialog?: ComponentType;
  PlaceSearchDialog?: ComponentType;
  OnlineAssetDialog?: ComponentType;
  /** What the hub's choices wait for: the globe and the controllers behind it. */
  readiness?: StudioReadiness;
}

export function ModalHost({ ProfileDialog, ExportDialog, PlaceSearchDialog, OnlineAssetDialog, readiness }: ModalHostProps) {
  return (
    <>
      <SurfaceSlot name="authModal" />
      {ProfileDialog && <ProfileDialog />}
      <ProjectHub {...(readiness ? { readiness } : {})} />
      <NewProjectDialog />
      {ExportDialog && <ExportDialog />}
      {PlaceSearchDialog && <PlaceSearchDialog />}
      {OnlineAssetDialog && <OnlineAssetDialog />}
      <SurfaceSlot name="infoModal" />
      <SurfaceSlot name="feedbackModal" />
      <SurfaceSlot name="exportCompleteModal" />
      <SurfaceSlot name="drawConfirmModal" />
      <SurfaceSlot name="recordingKeptModal" />
    </>
  );
}
