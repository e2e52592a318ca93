import { describe, expect, it } from 'vitest';
import { iconSize, iconSizeFactor, markerImage, placeIconSvg, routePinImage } from './markerImages';

const svgOf = (url: string) => decodeURIComponent(url.slice('data:image/svg+xml;charset=utf-8,'.length));

describe('marker images', () => {
  it('draws only six-digit hex colours and falls back otherwise', () => {
    const named = svgOf(markerImage({ marker: 'pin', fill: 'red', stroke: '#abc' }));
    expect(named).toContain('fill="#55dce1"');
    expect(named).toContain('stroke="#f8fbff"');
    const own = svgOf(markerImage({ marker: 'pin', fill: '#A1B2C3', stroke: '#010203' }));
    expect(own).toContain('fill="#A1B2C3"');
    expect(own).not.toContain('#55dce1');
    expect(own).toMatch(/^<svg[^>]*width="64" height="72"/);
  });

  it('draws the route pin’s inner teardrop and arrowhead in its colour', () => {
    const svg = svgOf(routePinImage('#ff8f70'));
    expect(svg.match(/fill="#ff8f70"/g)).toHaveLength(2);
    expect(svgOf(routePinImage('orange'))).toContain('fill="#56e0e7"');
  });

  it('sizes point icons by the clamped style width', () => {
    expect(iconSizeFactor({ width: 0 })).toBe(3);
    expect(iconSizeFactor({ width: 20 })).toBe(12);
    const pin = iconSize({ marker: 'pin', width: 20 });
    expect(pin.width).toBe(70);
    expect(pin.height).toBeCloseTo(80.2, 9);
    expect(pin.offsetY).toBeCloseTo(-26.4, 9);
    expect(iconSize({ marker: 'radar', width: 1 })).toMatchObject({ width: 39.2, height: 39.2 });
  });

  it('gives unknown place kinds the place disc', () => {
    expect(placeIconSvg('volcano')).toBe(placeIconSvg('place'));
    expect(placeIconSvg('water')).not.toBe(placeIconSvg('place'));
  });
});
