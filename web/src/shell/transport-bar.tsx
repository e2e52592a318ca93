// The transport bar under the stage, the timeline resizer and the timeline host.
import { useCallback, useRef } from 'react';
import type { ChangeEvent } from 'react';
import { formatTimecode } from '../model/numeric';
import { Icon } from '../kit/icon';
import { useTranslate } from '../kit/shell-context';
import type { StudioState } from '../kit/store';
import { getStudioCommands } from '../kit/studio-commands';
import type { SubtitleCue } from '../kit/studio-commands';
import { useStudioSelector } from '../kit/studio-provider';
import { SurfaceSlot } from '../kit/surface-slots';

/** Services of the media and scene subsystems that the bar needs; absent until they exist. */
export interface TransportServices {
  /** Parses an SRT or WebVTT text into cues. */
  parseSubtitleFile?: (text: string, fileName: string) => SubtitleCue[];
  /** Whether the selected overlay clip's asset holds a route the camera can follow. */
  hasFollowableRoute?: (state: StudioState) => boolean;
}

const DUPLICABLE = new Set(['overlay-clip', 'screen-clip', 'effect-clip', 'audio-clip']);
const SPLITTABLE = new Set(['overlay-clip', 'audio-clip']);

const selectHistory = (state: StudioState) => state.ui.timelineHistory;
const selectSelectionType = (state: StudioState) => state.project.selectedItem?.type ?? null;
const selectPathVisible = (state: StudioState) => state.ui.cameraPathVisible;
const selectRecording = (state: StudioState) => state.ui.audioRecording;
const selectDuration = (state: StudioState) => state.project.baseDuration;

function TransportButton(props: {
  id: string;
  icon: string;
  label: string;
  disabled?: boolean;
  active?: boolean;
  className?: string;
  onClick?: () => void;
}) {
  const classes = ['transport-button', props.active ? 'is-active' : '', props.className ?? ''].filter(Boolean).join(' ');
  return (
    <button
      id={props.id}
      className={classes}
      type="button"
      title={props.label}
      aria-label={props.label}
      disabled={props.disabled}
      onClick={props.onClick}
    >
      <Icon name={props.icon} />
    </button>
  );
}

const Divider = () => <span className="transport-divider" aria-hidden="true" />;

export function TransportBar({ services = {} }: { services?: TransportServices }) {
  const t = useTranslate();
  const history = useStudioSelector(selectHistory);
  const selectionType = useStudioSelector(selectSelectionType);
  const pathVisible = useStudioSelector(selectPathVisible);
  const recording = useStudioSelector(selectRecording);
  const baseDuration = useStudioSelector(selectDuration);
  const hasFollowableRoute = services.hasFollowableRoute;
  const canFollow = useStudioSelector(
    useCallback((state: StudioState) => (hasFollowableRoute ? hasFollowableRoute(state) : false), [hasFollowableRoute]),
  );
  const fileInput = useRef<HTMLInputElement>(null);
  // Bound at each render: the composition root registers the table after the first one.
  const commands = getStudioCommands();
  const parseSubtitleFile = services.parseSubtitleFile;

  const importChosenFile = async (event: ChangeEvent<HTMLInputElement>) => {
    const input = event.currentTarget;
    const file = input.files?.[0];
    if (!file || !parseSubtitleFile) return;
    try {
      const cues = parseSubtitleFile(await file.text(), file.name);
      if (cues.length > 0) getStudioCommands().importSubtitleCues(cues);
      else getStudioCommands().setStatus(t('subtitleImportEmpty'));
    } catch (error) {
      getStudioCommands().setStatus(`${t('subtitleImportEmpty')}: ${error instanceof Error ? error.message : String(error)}`);
    } finally {
      // Choosing the same file again must raise a new change.
      input.value = '';
    }
  };

  const recordLabel = t(recording.recording ? 'stopRecording' : 'recordAudio');
  return (
    <>
      <section className="transport-bar glass" aria-label={t('timelineTools')}>
        <TransportButton id="undoTimelineEdit" icon="undo" label={`${t('undoTimelineEdit')} (Ctrl+Z)`} disabled={!history.canUndo} onClick={() => commands.undoTimelineEdit()} />
        <TransportButton id="redoTimelineEdit" icon="redo" label={`${t('redoTimelineEdit')} (Ctrl+Shift+Z)`} disabled={!history.canRedo} onClick={() => commands.redoTimelineEdit()} />
        <TransportButton
          id="duplicateTimelineClip"
          icon="copy"
          label={`${t('duplicateClip')} (Ctrl+D)`}
          disabled={!DUPLICABLE.has(selectionType ?? '')}
          onClick={() => void commands.duplicateSelectedTimelineClip()}
        />
        <TransportButton
          id="splitTimelineClip"
          icon="split"
          label={`${t('splitClip')} (Ctrl+B)`}
          disabled={!SPLITTABLE.has(selectionType ?? '')}
          onClick={() => void commands.splitSelectedTimelineClip()}
        />
        <Divider />
        <TransportButton id="captureKeyframe" icon="keyframe" label={t('addCameraKeyframe')} />
        <TransportButton id="toggleCameraPath" icon="route" label={t('showCameraPath')} active={pathVisible} />
        <TransportButton id="smoothCameraPath" icon="spark" label={t('smoothCameraPath')} />
        <TransportButton
          id="generateFollowPathCamera"
          icon="route-camera"
          label={t('followPath')}
          disabled={!canFollow}
          active={canFollow}
          onClick={() => commands.generateFollowPathCameraFromSelection()}
        />
        <TransportButton id="deleteKeyframe" icon="trash" label={t('deleteKeyframe')} className="danger-transport" />
        <Divider />
        <TransportButton id="addScreenText" icon="text" label={t('addScreenText')} onClick={() => commands.addScreenTextClip()} />
        <TransportButton id="addSubtitle" icon="captions" label={t('addSubtitle')} onClick={() => commands.addSubtitleClip()} />
        <TransportButton
          id="importSubtitles"
          icon="captions-import"
          label={t('importSubtitles')}
          disabled={!parseSubtitleFile}
          onClick={() => fileInput.current?.click()}
        />
        <input
          ref={fileInput}
          className="visually-hidden"
          type="file"
          accept=".srt,.vtt,text/vtt,application/x-subrip"
          tabIndex={-1}
          onChange={importChosenFile}
        />
        <TransportButton id="addScreenTable" icon="table" label={t('addScreenTable')} onClick={() => commands.addScreenTableClip()} />
        <TransportButton id="addScreenChart" icon="chart" label={t('addScreenChart')} onClick={() => commands.addScreenChartClip()} />
        <TransportButton id="addOverlayTrack" icon="layers" label={t('newOverlayTrack')} />
        <TransportButton id="addSceneEffect" icon="effects" label={t('addSceneEffect')} />
        <button
          id="recordAudio"
          className={`transport-button icon-text record-control${recording.recording ? ' is-recording' : ''}`}
          type="button"
          title={recordLabel}
          aria-label={recordLabel}
        >
          <Icon name="mic" />
          <span>{formatTimecode(recording.elapsed)}</span>
        </button>
        <span className="transport-spacer" />
        <SurfaceSlot name="timelineZoomControls" className="timeline-zoom-host" />
        <Divider />
        <label className="transport-duration" title="Base video duration">
          <span>{t('duration')}</span>
          <input
            id="projectDuration"
            type="number"
            min="1"
            step="0.5"
            value={baseDuration}
            onChange={(event) => commands.setProjectDurationSeconds(Number(event.currentTarget.value))}
          />
          <b>s</b>
        </label>
      </section>
      <div
        id="timelineResizer"
        className="timeline-resizer"
        role="separator"
        aria-orientation="horizontal"
        aria-label="Resize timeline tracks"
        title="Drag to resize timeline tracks"
      >
        <span />
      </div>
      <section className="timeline glass">
        <SurfaceSlot name="timeline" className="timeline-surface" />
      </section>
    </>
  );
}
