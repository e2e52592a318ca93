// The inline icon sprite. Every icon of the interface refers to one of these
// symbols ("#icon-<name>"); all glyphs take the current text colour.

interface Glyph {
  id: string;
  /** Path data in a 24 by 24 box. */
  d: string;
  outline?: boolean;
}

// Outline glyphs are drawn with a stroke; the others are filled (even-odd, so
// inner rings cut holes).
export const ICON_SYMBOLS: readonly Glyph[] = [
  { id: 'icon-music-library', outline: true, d: 'M9 18V6l10-2v12M9 18a2.5 2.5 0 1 1-5 0 2.5 2.5 0 0 1 5 0ZM19 16a2.5 2.5 0 1 1-5 0 2.5 2.5 0 0 1 5 0ZM9 10l10-2' },
  { id: 'icon-sound-effect', outline: true, d: 'M4 9v6h4l5 4V5L8 9H4ZM16.5 8.5a5 5 0 0 1 0 7M19 6a8.5 8.5 0 0 1 0 12' },
  { id: 'icon-download', outline: true, d: 'M12 4v11M7 10.5l5 5 5-5M5 19.5h14' },
  { id: 'icon-captions', outline: true, d: 'M4 6h16v12H4zM7.5 11h4M13.5 11h3M7.5 14.5h2.5M12 14.5h4.5' },
  { id: 'icon-captions-import', outline: true, d: 'M13 6H4v12h16v-5M7.5 11h4M7.5 14.5h6M18 3v7M15 7l3 3 3-3' },
  { id: 'icon-split', d: 'M11 3h2v18h-2zM3 7h6v10H3zM15 7h6v10h-6z' },
  { id: 'icon-copy', outline: true, d: 'M9 9h10v11H9zM15 9V4H5v11h4' },
  { id: 'icon-redo', outline: true, d: 'M19 8H9.5a5 5 0 0 0 0 10H13M15.5 4.5 19 8l-3.5 3.5' },
  { id: 'icon-undo', outline: true, d: 'M5 8h9.5a5 5 0 0 1 0 10H11M8.5 4.5 5 8l3.5 3.5' },
  { id: 'icon-aspect', d: 'M3 6h18v12H3zM5 8v8h14V8zM6.5 9.5h4v1.5h-2.5v2h-1.5zM17.5 14.5h-4V13H16v-2h1.5z' },
  { id: 'icon-asset-audio', d: 'M10 4h9v3h-7v10a3 3 0 1 1-2-2.83z' },
  { id: 'icon-asset-image', d: 'M3 5h18v14H3zM5 7v10h14V7zM6 16l4-5 3 3.5 2-2 3 3.5zM15.5 8.5a1.5 1.5 0 1 1 0 3 1.5 1.5 0 0 1 0-3z' },
  { id: 'icon-asset-model', d: 'M12 2 21 7v10l-9 5-9-5V7zM12 4.3 5.6 7.8 12 11.3l6.4-3.5zM5 9.5v6.3l6 3.4v-6.4zM19 9.5l-6 3.3v6.4l6-3.4z' },
  { id: 'icon-asset-geojson', d: 'M5 3h9l5 5v13H5zM7 5v14h10V9h-4V5zM9 11h2v2H9v1.5h2v2H9a2 2 0 0 1-2-2v-1.5a2 2 0 0 1 2-2zM13 11h2a2 2 0 0 1 0 4v1.5h-2z' },
  { id: 'icon-asset-point', d: 'M12 2a7 7 0 0 1 7 7c0 5-7 13-7 13S5 14 5 9a7 7 0 0 1 7-7zM12 6.5a2.5 2.5 0 1 0 0 5 2.5 2.5 0 0 0 0-5z' },
  { id: 'icon-asset-line', d: 'M4 17.5 9.5 8l5 6 4.8-9 1.7 1-6.2 11.5-5-6-4.1 7z' },
  { id: 'icon-asset-area', d: 'M4 6 11 3l9 4-2 12-12 2zM6.2 7.3 7.6 18.6 16.3 17.1 17.8 8.2 11 5.2z' },
  { id: 'icon-asset-gpx', d: 'M5 3h9l5 5v13H5zM8 13a2 2 0 1 0 0 4 2 2 0 0 0 0-4zM16 9a2 2 0 1 0 0 4 2 2 0 0 0 0-4zM9.5 14.2l4.8-2.6.7 1.3-4.8 2.6z' },
  { id: 'icon-asset-kml', d: 'M5 3h9l5 5v13H5zM12 9a3.5 3.5 0 0 1 3.5 3.5C15.5 15 12 19 12 19s-3.5-4-3.5-6.5A3.5 3.5 0 0 1 12 9zM12 11.3a1.2 1.2 0 1 0 0 2.4 1.2 1.2 0 0 0 0-2.4z' },
  { id: 'icon-asset-shp', d: 'M5 3h9l5 5v13H5zM8 11l4-2 4 2v5l-4 2-4-2zM9.5 12v3.1l2.5 1.2 2.5-1.2V12L12 10.8z' },
  { id: 'icon-audio', d: 'M4 9h4l5-4v14l-5-4H4zM15 8.5l1.4-1.4a7 7 0 0 1 0 9.8L15 15.5a5 5 0 0 0 0-7z' },
  { id: 'icon-check', d: 'M9.5 15.6 19 6.1l1.4 1.4L9.5 18.4l-5.9-5.9L5 11.1z' },
  { id: 'icon-chart', d: 'M4 19h16v2H4zM5 11h3v7H5zM10.5 6h3v12h-3zM16 13h3v5h-3z' },
  { id: 'icon-chevron-down', d: 'M6.4 8.6 12 14.2l5.6-5.6L19 10l-7 7-7-7z' },
  { id: 'icon-cloud', d: 'M7 19a5 5 0 0 1-.6-9.96A6 6 0 0 1 18 9.5a4.75 4.75 0 0 1-.5 9.5z' },
  { id: 'icon-draw-area', d: 'M5 5h4v2h6V5h4v4h-2v6h2v4h-4v-2H9v2H5v-4h2V9H5zM9 9v6h6V9z' },
  { id: 'icon-draw-line', d: 'M4 17a3 3 0 1 1 5.4 1.8l5.4-5.4A3 3 0 1 1 17 15l-1.4-1.4A3 3 0 0 1 20 17a3 3 0 0 1-4.6 2.5L10 14.1A3 3 0 0 1 4 17z' },
  { id: 'icon-draw-point', d: 'M12 7a5 5 0 1 1 0 10 5 5 0 0 1 0-10zM11 2h2v4h-2zM11 18h2v4h-2zM2 11h4v2H2zM18 11h4v2h-4z' },
  { id: 'icon-effects', d: 'M12 2l2.2 5.8L20 10l-5.8 2.2L12 18l-2.2-5.8L4 10l5.8-2.2zM18.5 15l1 2.5 2.5 1-2.5 1-1 2.5-1-2.5-2.5-1 2.5-1z' },
  { id: 'icon-export', d: 'M11 4.8 7.4 8.4 6 7l6-6 6 6-1.4 1.4L13 4.8V15h-2zM4 13h2v6h12v-6h2v8H4z' },
  { id: 'icon-eye-off', d: 'M3.3 2 22 20.7 20.7 22l-3.6-3.6A11 11 0 0 1 1 12a11.6 11.6 0 0 1 4-5.3L2 3.3zM6.4 8.2A9.4 9.4 0 0 0 3.2 12a9 9 0 0 0 12.4 4.9l-2-2A3.5 3.5 0 0 1 9 10.4zM12 5a11 11 0 0 1 11 7 11.8 11.8 0 0 1-2.9 4.2l-1.4-1.4A9.7 9.7 0 0 0 20.8 12 9 9 0 0 0 9.9 7.3L8.3 5.6A11 11 0 0 1 12 5z' },
  { id: 'icon-eye', d: 'M12 5a11 11 0 0 1 11 7 11 11 0 0 1-22 0 11 11 0 0 1 11-7zM12 7a9 9 0 0 0-8.8 5 9 9 0 0 0 17.6 0A9 9 0 0 0 12 7zM12 8.5a3.5 3.5 0 1 1 0 7 3.5 3.5 0 0 1 0-7z' },
  { id: 'icon-folder-open', d: 'M3 5h7l2 2h8v3H7.2L4.6 18H3zM7.9 11H23l-3.2 9H4.7z' },
  { id: 'icon-fullscreen', d: 'M3 3h7v2H5v5H3zM14 3h7v7h-2V5h-5zM3 14h2v5h5v2H3zM19 14h2v7h-7v-2h5z' },
  { id: 'icon-globe', d: 'M12 2a10 10 0 1 1 0 20 10 10 0 0 1 0-20zM4.1 11h3.9a15 15 0 0 1 2.2-6.8A8 8 0 0 0 4.1 11zM10 11h4a13 13 0 0 0-2-6.3A13 13 0 0 0 10 11zM16 11h3.9a8 8 0 0 0-6.1-6.8A15 15 0 0 1 16 11zM4.1 13a8 8 0 0 0 6.1 6.8A15 15 0 0 1 8 13zM10 13a13 13 0 0 0 2 6.3 13 13 0 0 0 2-6.3zM16 13a15 15 0 0 1-2.2 6.8 8 8 0 0 0 6.1-6.8z' },
  { id: 'icon-help', d: 'M12 2a10 10 0 1 1 0 20 10 10 0 0 1 0-20zM11 16v2h2v-2zM12 6a3.5 3.5 0 0 0-3.5 3.5h2A1.5 1.5 0 1 1 12 11c-.6 0-1 .4-1 1v2h2v-1.2a3.5 3.5 0 0 0-1-6.8z' },
  { id: 'icon-info', d: 'M12 2a10 10 0 1 1 0 20 10 10 0 0 1 0-20zM11 10v7h2v-7zM11 7v2h2V7z' },
  { id: 'icon-keyframe', d: 'M12 2l10 10-10 10L2 12zM12 6.8 6.8 12l5.2 5.2 5.2-5.2z' },
  { id: 'icon-layers', d: 'M12 2l10 5.5-10 5.5L2 7.5zM4.2 11.3 12 15.6l7.8-4.3 2.2 1.2L12 18 2 12.5zM4.2 15.8 12 20.1l7.8-4.3 2.2 1.2L12 22.5 2 17z' },
  { id: 'icon-lock', d: 'M7 10V7.5a5 5 0 0 1 10 0V10h2v12H5V10zM9 10h6V7.5a3 3 0 0 0-6 0zM11 14v4h2v-4z' },
  { id: 'icon-message', d: 'M3 4h18v13H8l-5 4zM7 8v2h10V8zM7 12v2h7v-2z' },
  { id: 'icon-mic', d: 'M12 2a3.5 3.5 0 0 1 3.5 3.5v6a3.5 3.5 0 0 1-7 0v-6A3.5 3.5 0 0 1 12 2zM5 11h2a5 5 0 0 0 10 0h2a7 7 0 0 1-6 6.9V21h-2v-3.1A7 7 0 0 1 5 11z' },
  { id: 'icon-more', d: 'M5 10a2 2 0 1 1 0 4 2 2 0 0 1 0-4zM12 10a2 2 0 1 1 0 4 2 2 0 0 1 0-4zM19 10a2 2 0 1 1 0 4 2 2 0 0 1 0-4z' },
  { id: 'icon-new-file', d: 'M5 2h9l5 5v15H5zM7 4v16h10V8h-4V4zM11 10h2v2.5h2.5v2H13V17h-2v-2.5H8.5v-2H11z' },
  { id: 'icon-pause', d: 'M6 4h4v16H6zM14 4h4v16h-4z' },
  { id: 'icon-pencil', d: 'M15.2 3.8a2 2 0 0 1 2.8 0l2.2 2.2a2 2 0 0 1 0 2.8L9 20H4v-5zM6 15.8V18h2.2l8.6-8.6-2.2-2.2z' },
  { id: 'icon-play', d: 'M7 4l13 8-13 8z' },
  { id: 'icon-plus', d: 'M11 4h2v7h7v2h-7v7h-2v-7H4v-2h7z' },
  { id: 'icon-route', d: 'M6 15a3 3 0 1 1 0 6 3 3 0 0 1 0-6zM18 3a3 3 0 1 1 0 6 3 3 0 0 1 0-6zM9 17h6.5a2 2 0 0 0 0-4h-7a4 4 0 0 1 0-8H15v2H8.5a2 2 0 0 0 0 4h7a4 4 0 0 1 0 8H9z' },
  { id: 'icon-route-camera', d: 'M3 8h11v9H3zM15 10.5l5-3v10l-5-3zM4 20h2v2H4zM8 20h2v2H8zM12 20h2v2h-2zM16 20h2v2h-2z' },
  { id: 'icon-save', d: 'M4 3h13l4 4v14H4zM6 5v4h9V5zM12 12a3 3 0 1 0 0 6 3 3 0 0 0 0-6z' },
  { id: 'icon-search', d: 'M10 3a7 7 0 0 1 5.6 11.2l5.6 5.6-1.4 1.4-5.6-5.6A7 7 0 1 1 10 3zM10 5a5 5 0 1 0 0 10 5 5 0 0 0 0-10z' },
  { id: 'icon-settings', d: 'M10.3 2h3.4l.5 2.6 1.6.9 2.5-.9 1.7 2.9-2 1.8v1.8l2 1.8-1.7 2.9-2.5-.9-1.6.9-.5 2.6h-3.4l-.5-2.6-1.6-.9-2.5.9-1.7-2.9 2-1.8V9.3l-2-1.8 1.7-2.9 2.5.9 1.6-.9zM12 8.5a3.5 3.5 0 1 0 0 7 3.5 3.5 0 0 0 0-7z' },
  { id: 'icon-shield', d: 'M12 2l8 3v6c0 5-3.4 9.4-8 11-4.6-1.6-8-6-8-11V5zM10.8 13.6 8.6 11.4 7.2 12.8l3.6 3.6 6-6-1.4-1.4z' },
  { id: 'icon-skip-end', d: 'M5 4l10 8-10 8zM16 4h3v16h-3z' },
  { id: 'icon-skip-start', d: 'M19 4 9 12l10 8zM5 4h3v16H5z' },
  { id: 'icon-spark', d: 'M12 2c.8 4.6 3.4 7.2 8 8-4.6.8-7.2 3.4-8 8-.8-4.6-3.4-7.2-8-8 4.6-.8 7.2-3.4 8-8zM19 16c.3 1.9 1.1 2.7 3 3-1.9.3-2.7 1.1-3 3-.3-1.9-1.1-2.7-3-3 1.9-.3 2.7-1.1 3-3z' },
  { id: 'icon-target-globe', d: 'M11 1h2v3.1A8 8 0 0 1 19.9 11H23v2h-3.1A8 8 0 0 1 13 19.9V23h-2v-3.1A8 8 0 0 1 4.1 13H1v-2h3.1A8 8 0 0 1 11 4.1zM12 6a6 6 0 1 0 0 12 6 6 0 0 0 0-12zM12 9a3 3 0 1 1 0 6 3 3 0 0 1 0-6z' },
  { id: 'icon-table', d: 'M3 4h18v16H3zM5 6v3h14V6zM5 11v3h6v-3zM13 11v3h6v-3zM5 16v2h6v-2zM13 16v2h6v-2z' },
  { id: 'icon-text', d: 'M4 4h16v4h-2V6h-5v12h2.5v2h-7v-2H11V6H6v2H4z' },
  { id: 'icon-trash', d: 'M9 2h6l1 2h4v2H4V4h4zM5 8h14l-1.2 14H6.2zM9 10v9h2v-9zM13 10v9h2v-9z' },
  { id: 'icon-unlock', d: 'M7 10V7.5a5 5 0 0 1 9.6-2l-1.8.9A3 3 0 0 0 9 7.5V10h10v12H5V10zM11 14v4h2v-4z' },
  { id: 'icon-upload', d: 'M11 7.2 7.4 10.8 6 9.4l6-6 6 6-1.4 1.4L13 7.2V16h-2zM4 15h2v4h12v-4h2v6H4z' },
  { id: 'icon-user', d: 'M12 3a4.5 4.5 0 1 1 0 9 4.5 4.5 0 0 1 0-9zM4 20a8 8 0 0 1 16 0v1H4z' },
  { id: 'icon-warning', d: 'M12 2l11 19H1zM11 9v6h2V9zM11 16.5v2h2v-2z' },
  { id: 'icon-window-close', d: 'M6.4 5 12 10.6 17.6 5 19 6.4 13.4 12l5.6 5.6-1.4 1.4-5.6-5.6L6.4 19 5 17.6l5.6-5.6L5 6.4z' },
  { id: 'icon-window-max', d: 'M5 5h14v14H5zM7 7v10h10V7z' },
  { id: 'icon-window-min', d: 'M5 11h14v2H5z' },
  { id: 'icon-zoom-in', d: 'M10 3a7 7 0 0 1 5.6 11.2l5.6 5.6-1.4 1.4-5.6-5.6A7 7 0 1 1 10 3zM10 5a5 5 0 1 0 0 10 5 5 0 0 0 0-10zM9 7h2v2h2v2h-2v2H9v-2H7V9h2z' },
  { id: 'icon-zoom-out', d: 'M10 3a7 7 0 0 1 5.6 11.2l5.6 5.6-1.4 1.4-5.6-5.6A7 7 0 1 1 10 3zM10 5a5 5 0 1 0 0 10 5 5 0 0 0 0-10zM7 9h6v2H7z' },
];

export function IconSprite() {
  return (
    <svg className="icon-sprite" aria-hidden="true">
      {ICON_SYMBOLS.map((glyph) => (
        <symbol key={glyph.id} id={glyph.id} viewBox="0 0 24 24">
          {glyph.outline ? (
            <path d={glyph.d} fill="none" stroke="currentColor" strokeWidth={1.8} strokeLinecap="round" strokeLinejoin="round" />
          ) : (
            <path d={glyph.d} fill="currentColor" fillRule="evenodd" />
          )}
        </symbol>
      ))}
    </svg>
  );
}
