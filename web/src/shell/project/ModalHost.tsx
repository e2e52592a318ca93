// Places the application dialogs on the page, in a fixed order. Dialogs of other
// parts of the interface are handed in, so this host depends only on their slots.
import type { ComponentType } from "react";
import { SurfaceSlot } from "../../kit/surface-slots";
import { NewProjectDialog } from "./NewProjectDialog";
import { ProjectHub } from "./ProjectHub";
import { ProjectNoticeDialog } from "./ProjectNoticeDialog";

export interface ModalHostProps {
  ProfileDialog?: ComponentType;
  ExportDialog?: ComponentType;
  PlaceSearchDialog?: ComponentType;
  OnlineAssetDialog?: ComponentType;
}

export function ModalHost({ ProfileDialog, ExportDialog, PlaceSearchDialog, OnlineAssetDialog }: ModalHostProps) {
  return (
    <>
      <SurfaceSlot name="authModal" />
      {ProfileDialog && <ProfileDialog />}
      <ProjectHub />
      <NewProjectDialog />
      <ProjectNoticeDialog />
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
