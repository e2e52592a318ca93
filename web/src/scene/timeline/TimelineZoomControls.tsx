// The timeline's zoom buttons in the transport bar, with the zoom in percent between them.
import { Icon } from '../../kit/icon';

export interface TimelineZoomControlsProps {
  zoom: number;
  groupLabel: string;
  zoomInLabel: string;
  zoomOutLabel: string;
  zoomIn(): void;
  zoomOut(): void;
}

export function TimelineZoomControls({ zoom, groupLabel, zoomInLabel, zoomOutLabel, zoomIn, zoomOut }: TimelineZoomControlsProps) {
  return (
    <div className="timeline-zoom-controls" role="group" aria-label={groupLabel}>
      <button type="button" className="timeline-zoom-button" title={zoomOutLabel} aria-label={zoomOutLabel} onClick={zoomOut}>
        <Icon name="zoom-out" />
      </button>
      <span className="timeline-zoom-value" aria-live="polite">
        {Math.round(zoom * 100)}%
      </span>
      <button type="button" className="timeline-zoom-button" title={zoomInLabel} aria-label={zoomInLabel} onClick={zoomIn}>
        <Icon name="zoom-in" />
      </button>
    </div>
  );
}
