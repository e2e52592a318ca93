// What the back end had to tell about the project just opened, in its own words,
// over the studio until the user dismisses it. The project controller puts the
// text in the store and opens the panel.
import { useCallback, useEffect, useRef } from "react";
import { DialogBackdrop } from "../../kit/dialog-backdrop";
import { DialogHead } from "../../kit/dialog-head";
import { useTranslate } from "../../kit/shell-context";
import type { StudioState } from "../../kit/store";
import { usePanelOpen, useStudioSelector } from "../../kit/studio-provider";
import { setPanelOpen } from "./panelCommands";
import "./projectDialogs.css";

export const PROJECT_NOTICE_PANEL = "projectNoticeModal";

const selectNotice = (state: StudioState) => state.ui.projectNotice;

export function ProjectNoticeDialog() {
  const t = useTranslate();
  const notice = useStudioSelector(selectNotice);
  const open = usePanelOpen(PROJECT_NOTICE_PANEL) && notice !== "";
  const dismiss = useRef<HTMLButtonElement>(null);
  const close = useCallback(() => setPanelOpen(PROJECT_NOTICE_PANEL, false), []);

  // The dismiss button takes the focus, so that a key press answers the notice rather than editing behind it.
  useEffect(() => {
    if (open) dismiss.current?.focus();
  }, [open, notice]);

  return (
    <DialogBackdrop panel={PROJECT_NOTICE_PANEL} open={open}>
      <section
        className="project-notice-dialog glass"
        role="alertdialog"
        aria-modal="true"
        aria-labelledby="projectNoticeTitle"
        aria-describedby="projectNoticeText"
      >
        <DialogHead titleId="projectNoticeTitle" title={t("projectNoticeTitle")} closeLabel={t("close")} closesPanel="" />
        <p id="projectNoticeText">{notice}</p>
        <footer className="modal-actions">
          <button ref={dismiss} type="button" id="dismissProjectNotice" className="primary" onClick={close}>
            {t("projectNoticeDismiss")}
          </button>
        </footer>
      </section>
    </DialogBackdrop>
  );
}
