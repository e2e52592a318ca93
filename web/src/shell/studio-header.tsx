// The header row, which is also the frameless window's title bar.
import type { MouseEvent as ReactMouseEvent, ReactNode } from 'react';
import { Icon } from '../kit/icon';
import { useProjectMenu } from './project-menu';
import { useTranslate } from '../kit/shell-context';
import type { StudioState } from '../kit/store';
import { useStudioActions, useStudioSelector } from '../kit/studio-provider';
import { useWindowTitleBar } from './title-bar';

export const PROJECT_STATE_LABEL_KEYS: Record<string, string> = {
  ready: 'projectStatusReady',
  dirty: 'projectStatusDirty',
  saving: 'projectStatusSaving',
  saved: 'projectStatusSaved',
  opening: 'projectStatusOpening',
  error: 'projectStatusError',
};

/** The file name of the project path (either separator), else the project name. */
export function projectHeaderTitle(name: string, path: string | null | undefined): string {
  const last = path ? (path.split(/[/\\]/).pop() ?? '') : '';
  return last || name;
}

const selectName = (state: StudioState) => state.project.name;
const selectPath = (state: StudioState) => state.project.path;
const selectHeaderState = (state: StudioState) => state.ui.projectHeaderState;

function ProjectMenu() {
  const t = useTranslate();
  const actions = useStudioActions();
  const path = useStudioSelector(selectPath);
  const headerState = useStudioSelector(selectHeaderState);
  const menu = useProjectMenu(!path && headerState === 'dirty', t('closeUnsavedProjectConfirm'));

  const newProject = (event: ReactMouseEvent) => {
    event.stopPropagation();
    actions.setPanelOpen('newProjectModal', true);
    menu.close();
  };

  return (
    <div className="project-actions">
      <div className="project-menu-wrap">
        <button
          ref={menu.triggerRef}
          id="openProjectMenu"
          className="project-button project-menu-trigger"
          type="button"
          title={t('menu')}
          aria-label={t('menu')}
          aria-haspopup="menu"
          aria-expanded={menu.open}
          onClick={menu.toggle}
        >
          <Icon name="folder-open" />
          <span>{t('menu')}</span>
          <Icon name="chevron-down" className="project-menu-chevron" />
        </button>
        <div
          ref={menu.menuRef}
          id="projectMenu"
          className={`app-menu project-menu glass${menu.open ? ' open' : ''}`}
          role="menu"
          aria-hidden={!menu.open}
        >
          <MenuItem id="newProject" icon="new-file" label={t('newProject')} onClick={newProject} />
          <MenuItem id="saveProject" icon="save" label={t('saveAs')} onClick={menu.saveAs} />
          <MenuItem id="openProject" icon="folder-open" label={t('open')} onClick={menu.openProject} />
          <div className="project-menu-divider" role="separator" />
          <MenuItem className="project-menu-close" icon="window-close" label={t('closeProject')} onClick={menu.closeProject} />
          <div className="project-menu-divider" role="separator" />
          <MenuItem id="openSettings" icon="settings" label={t('settings')} onClick={menu.close} />
          <MenuItem
            icon="fullscreen"
            label={t(menu.focusMode ? 'exitFocusMode' : 'focusMode')}
            onClick={menu.toggleFocusMode}
            shortcut="F11"
          />
          <MenuItem icon="help" label={t('help')} onClick={menu.openHelp} />
          <MenuItem icon="shield" label={t('terms')} onClick={menu.openTerms} />
          <MenuItem icon="message" label={t('feedback')} onClick={menu.openFeedback} />
          <MenuItem icon="info" label={t('about')} onClick={menu.openAbout} />
        </div>
      </div>
    </div>
  );
}

function MenuItem(props: {
  id?: string;
  className?: string;
  icon: string;
  label: string;
  shortcut?: string;
  onClick: (event: ReactMouseEvent) => void;
}) {
  return (
    <button id={props.id} className={props.className} type="button" role="menuitem" onClick={props.onClick}>
      <Icon name={props.icon} />
      <span>{props.label}</span>
      {props.shortcut ? <kbd>{props.shortcut}</kbd> : null}
    </button>
  );
}

function ProjectIdentity() {
  const t = useTranslate();
  const name = useStudioSelector(selectName);
  const path = useStudioSelector(selectPath);
  const state = useStudioSelector(selectHeaderState);
  const title = projectHeaderTitle(name, path);
  const stateText = t(PROJECT_STATE_LABEL_KEYS[state] ?? PROJECT_STATE_LABEL_KEYS.ready);
  return (
    <div className="project-identity" data-project-state={state}>
      <strong title={path || title}>{title}</strong>
      <span className="project-save-state" role="status" aria-live="polite" title={stateText}>
        <i />
        <span>{stateText}</span>
      </span>
    </div>
  );
}

export function StudioHeader({ status }: { status?: ReactNode }) {
  const t = useTranslate();
  const titleBar = useWindowTitleBar();
  return (
    <header
      className="topbar glass"
      onPointerDown={titleBar.onTitlebarPointerDown}
      onPointerMove={titleBar.onTitlebarPointerMove}
      onPointerUp={titleBar.onTitlebarPointerEnd}
      onPointerCancel={titleBar.onTitlebarPointerEnd}
      onDoubleClick={titleBar.onTitlebarDoubleClick}
    >
      <div className="topbar-leading">
        <div className="brand-lockup topbar-brand">
          <img src="/logo.png" alt="" aria-hidden="true" />
          <strong>Vistaroam</strong>
        </div>
        <div className="project-strip">
          <ProjectMenu />
          <ProjectIdentity />
        </div>
        {status}
      </div>
      <div className="actions">
        <button id="authButton" className="auth-button" type="button">
          <Icon name="user" />
          <span>{t('login')}</span>
          <b />
        </button>
        <button id="openExport" className="primary icon-text" type="button">
          <Icon name="export" />
          <span>{t('export')}</span>
        </button>
        <div className="window-controls" aria-label="Window controls">
          <button className="window-control" type="button" title="Minimize" aria-label="Minimize" onClick={titleBar.minimize}>
            <Icon name="window-min" />
          </button>
          <button className="window-control" type="button" title="Maximize" aria-label="Maximize" onClick={titleBar.toggleMaximize}>
            <Icon name="window-max" />
          </button>
          <button className="window-control close" type="button" title={t('close')} aria-label={t('close')} onClick={titleBar.close}>
            <Icon name="window-close" />
          </button>
        </div>
      </div>
    </header>
  );
}
