// The start page until the studio frame takes its place: a full-window globe,
// or a visible message when the globe cannot be drawn.
export function StartPage({ message }: { message?: string }) {
  return (
    <div style={{ position: 'fixed', inset: 0, background: '#0b0f14' }}>
      <div id="cesiumContainer" style={{ position: 'absolute', inset: 0 }} />
      {message ? (
        <p
          role="alert"
          id="globeMessage"
          style={{ position: 'absolute', left: 16, right: 16, top: 16, margin: 0, color: '#f3f4f6', font: '14px sans-serif' }}
        >
          {message}
        </p>
      ) : null}
    </div>
  );
}
