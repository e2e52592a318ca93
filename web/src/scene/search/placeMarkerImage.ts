// The green pin that marks a place-search result for a moment after the flight.
export function createPlaceMarkerImage(doc: Document = document): string {
  const canvas = doc.createElement('canvas');
  canvas.width = 48;
  canvas.height = 48;
  const ctx = canvas.getContext('2d');
  if (ctx) {
    ctx.clearRect(0, 0, 48, 48);
    const disc = (x: number, y: number, r: number, fill: string) => {
      ctx.fillStyle = fill;
      ctx.beginPath();
      ctx.arc(x, y, r, 0, Math.PI * 2);
      ctx.fill();
    };
    disc(24, 24, 20, 'rgba(124,246,183,0.18)');
    disc(24, 20, 8, '#7cf6b7');
    ctx.beginPath();
    ctx.moveTo(24, 44);
    ctx.lineTo(14, 25);
    ctx.lineTo(34, 25);
    ctx.closePath();
    ctx.fill();
    disc(24, 20, 3, '#05140c');
  }
  return canvas.toDataURL('image/png');
}
