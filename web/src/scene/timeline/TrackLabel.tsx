// One track's label: its shown name (and the positional label beneath a name
// of the user's own), the rename field, and the rename, visibility and lock
// buttons.
import { useEffect, useRef, useState } from 'react';
import type { KeyboardEvent, MouseEvent, SyntheticEvent } from 'react';
import { Icon } from '../../kit/icon';
import type { TimelineTrack, TrackKind } from '../../model/timeline/timelineModel';
import { TRACK_KIND_VIEW, trackLabelNames } from './timelineView';

export const TRACK_NAME_MAX_LENGTH = 64;

export interface TrackLabelProps {
  kind: TrackKind;
  track: TimelineTrack;
  index: number;
  active: boolean;
  t: (key: string) => string;
  renameTrack(kind: TrackKind, trackId: string, name: string): void;
  toggleTrackVisibility(kind: TrackKind, trackId: string): void;
  toggleTrackLock(kind: TrackKind, trackId: string): void;
}

const stopEvent = (event: SyntheticEvent) => event.stopPropagation();

export function TrackLabel({ kind, track, index, active, t, renameTrack, toggleTrackVisibility, toggleTrackLock }: TrackLabelProps) {
  const view = TRACK_KIND_VIEW[kind];
  const { positional, shown, isDefault } = trackLabelNames(kind, track.name, index, t(view.labelKey));
  const [editing, setEditing] = useState(false);
  const [draft, setDraft] = useState(shown);
  const input = useRef<HTMLInputElement>(null);
  // Escape restores the name; the blur that follows must not commit.
  const cancelled = useRef(false);

  useEffect(() => {
    if (!editing) setDraft(shown);
  }, [editing, shown]);

  useEffect(() => {
    if (editing) input.current?.focus();
  }, [editing]);

  const commit = () => {
    setEditing(false);
    if (cancelled.current) {
      cancelled.current = false;
      setDraft(shown);
      return;
    }
    const next = draft.trim();
    if (!next || next === shown) {
      setDraft(shown);
      return;
    }
    renameTrack(kind, track.id, next);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      event.currentTarget.blur();
    } else if (event.key === 'Escape') {
      event.preventDefault();
      cancelled.current = true;
      setDraft(shown);
      event.currentTarget.blur();
    }
  };

  const button = (run: () => void) => (event: MouseEvent) => {
    event.preventDefault();
    event.stopPropagation();
    run();
  };

  const classes = ['track-label', view.labelClass];
  if (active) classes.push('active');
  if (!track.visible) classes.push('is-hidden');
  if (track.locked) classes.push('is-locked');
  const renameText = t('renameTrack');
  const visibilityText = track.visible ? t('hidden') : t('shown');
  const lockText = track.locked ? t('unlocked') : t('locked');

  return (
    <div className={classes.join(' ')}>
      <div className="track-name">
        {editing ? (
          <input
            ref={input}
            className="track-name-input"
            value={draft}
            aria-label={renameText}
            maxLength={TRACK_NAME_MAX_LENGTH}
            spellCheck={false}
            onChange={(event) => setDraft(event.currentTarget.value)}
            onKeyDown={onKeyDown}
            onBlur={commit}
            onClick={stopEvent}
            onPointerDown={stopEvent}
          />
        ) : (
          <>
            <b title={shown}>{shown}</b>
            {isDefault ? null : <span>{positional}</span>}
          </>
        )}
      </div>
      <div className="track-controls" onPointerDown={stopEvent}>
        <button
          type="button"
          className="track-control track-rename-control"
          title={renameText}
          aria-label={`${renameText}: ${shown}`}
          onClick={button(() => {
            setDraft(shown);
            setEditing(true);
          })}
        >
          <Icon name="pencil" />
        </button>
        <button
          type="button"
          className="track-control"
          {...{ [view.visibleAttribute]: track.id }}
          title={visibilityText}
          aria-label={visibilityText}
          onClick={button(() => toggleTrackVisibility(kind, track.id))}
        >
          <Icon name={track.visible ? 'eye' : 'eye-off'} />
        </button>
        <button
          type="button"
          className="track-control"
          {...{ [view.lockAttribute]: track.id }}
          title={lockText}
          aria-label={lockText}
          onClick={button(() => toggleTrackLock(kind, track.id))}
        >
          <Icon name={track.locked ? 'lock' : 'unlock'} />
        </button>
      </div>
    </div>
  );
}
