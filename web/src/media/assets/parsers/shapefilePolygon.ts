// Assembly of a shapefile polygon record's closed rings into polygons with
// holes. Shapefiles store outer rings clockwise and holes counter-clockwise;
// records that break that rule are assembled by which ring lies in which.
import type { Position, VectorGeometry } from './vectorTypes';

/** Half the shoelace sum over the closed ring; negative is clockwise. */
export function ringSignedArea(ring: readonly Position[]): number {
  let sum = 0;
  for (let i = 0; i < ring.length; i += 1) {
    const [x0, y0] = ring[i];
    const [x1, y1] = ring[(i + 1) % ring.length];
    sum += x0 * y1 - x1 * y0;
  }
  return sum / 2;
}

interface Bounds {
  minX: number;
  minY: number;
  maxX: number;
  maxY: number;
}

function boundsOf(ring: readonly Position[]): Bounds {
  let minX = Infinity;
  let minY = Infinity;
  let maxX = -Infinity;
  let maxY = -Infinity;
  for (const [x, y] of ring) {
    if (x < minX) minX = x;
    if (x > maxX) maxX = x;
    if (y < minY) minY = y;
    if (y > maxY) maxY = y;
  }
  return { minX, minY, maxX, maxY };
}

const boundsHold = (outer: Bounds, inner: Bounds) =>
  outer.minX <= inner.minX && outer.minY <= inner.minY && outer.maxX >= inner.maxX && outer.maxY >= inner.maxY;

/** Distance (in degrees) within which a point counts as lying on a ring's edge. */
const EDGE_TOLERANCE = 1e-9;

const ON_EDGE = 0;
const CROSSES = 1;
const MISSES = 2;

/**
 * How the point meets the edge from (xj, yj) to (xi, yi): on it (within the
 * tolerance), or whether a ray from the point towards +x crosses it.
 */
function edgeMeet(xi: number, yi: number, xj: number, yj: number, x: number, y: number): number {
  const dx = xi - xj;
  const dy = yi - yj;
  if (
    x >= Math.min(xi, xj) - EDGE_TOLERANCE &&
    x <= Math.max(xi, xj) + EDGE_TOLERANCE &&
    y >= Math.min(yi, yj) - EDGE_TOLERANCE &&
    y <= Math.max(yi, yj) + EDGE_TOLERANCE &&
    Math.abs(dx * (y - yj) - dy * (x - xj)) <= EDGE_TOLERANCE * Math.hypot(dx, dy)
  ) {
    return ON_EDGE;
  }
  return yi > y !== yj > y && x < (dx * (y - yi)) / dy + xi ? CROSSES : MISSES;
}

/**
 * The edges of a ring sorted into horizontal bands of its bounds, so that a
 * point test reads only the edges near the point's y. Edge k runs from
 * position k - 1 (the last one for k = 0) to position k; band b lists the
 * edges `edges[offsets[b]]` up to `edges[offsets[b + 1]]`.
 */
interface EdgeBands {
  minY: number;
  bandHeight: number;
  offsets: Int32Array;
  edges: Int32Array;
}

/** Rings up to this many positions are tested edge by edge, without bands. */
const BANDED_RING_POSITIONS = 32;

function edgeBands(ring: readonly Position[], bounds: Bounds): EdgeBands {
  const n = ring.length;
  const height = bounds.maxY - bounds.minY;
  // Each edge's y range, widened by the tolerance, as offsets from the bottom of the bounds.
  const low = new Float64Array(n);
  const high = new Float64Array(n);
  for (let k = 0, j = n - 1; k < n; j = k, k += 1) {
    const yk = ring[k][1];
    const yj = ring[j][1];
    low[k] = Math.min(yk, yj) - EDGE_TOLERANCE - bounds.minY;
    high[k] = Math.max(yk, yj) + EDGE_TOLERANCE - bounds.minY;
  }
  const bandOf = (offset: number, count: number, bandHeight: number) =>
    Math.min(count - 1, Math.max(0, Math.floor(offset / bandHeight)));
  // A long edge sits in many bands: fewer bands keep the index within a few entries per edge.
  let bandCount = height > 0 ? Math.ceil(n / 4) : 1;
  let bandHeight = height > 0 ? height / bandCount : 1;
  for (;;) {
    let total = 0;
    for (let k = 0; k < n; k += 1) total += bandOf(high[k], bandCount, bandHeight) - bandOf(low[k], bandCount, bandHeight) + 1;
    if (total <= 8 * n || bandCount === 1) break;
    bandCount = Math.max(1, Math.floor((bandCount * 4 * n) / total));
    bandHeight = height / bandCount;
  }
  const offsets = new Int32Array(bandCount + 1);
  for (let k = 0; k < n; k += 1) {
    const last = bandOf(high[k], bandCount, bandHeight);
    for (let b = bandOf(low[k], bandCount, bandHeight); b <= last; b += 1) offsets[b + 1] += 1;
  }
  for (let b = 0; b < bandCount; b += 1) offsets[b + 1] += offsets[b];
  const edges = new Int32Array(offsets[bandCount]);
  const fill = offsets.slice(0, bandCount);
  for (let k = 0; k < n; k += 1) {
    const last = bandOf(high[k], bandCount, bandHeight);
    for (let b = bandOf(low[k], bandCount, bandHeight); b <= last; b += 1) {
      edges[fill[b]] = k;
      fill[b] += 1;
    }
  }
  return { minY: bounds.minY, bandHeight, offsets, edges };
}

interface Ring {
  positions: Position[];
  bounds: Bounds;
  area: number;
  /** Built on the first point test of a long ring. */
  bands?: EdgeBands;
}

/** 1 when the point is inside the ring (even-odd rule), -1 outside, 0 on one of its edges. */
function pointSide(ring: Ring, [x, y]: Position): -1 | 0 | 1 {
  const { positions, bounds } = ring;
  const n = positions.length;
  if (y < bounds.minY - EDGE_TOLERANCE || y > bounds.maxY + EDGE_TOLERANCE) return -1;
  let inside = false;
  const meet = (k: number) => {
    const [xi, yi] = positions[k];
    const [xj, yj] = positions[k === 0 ? n - 1 : k - 1];
    return edgeMeet(xi, yi, xj, yj, x, y);
  };
  if (n <= BANDED_RING_POSITIONS) {
    for (let k = 0; k < n; k += 1) {
      const met = meet(k);
      if (met === ON_EDGE) return 0;
      if (met === CROSSES) inside = !inside;
    }
    return inside ? 1 : -1;
  }
  ring.bands ??= edgeBands(positions, bounds);
  const { minY, bandHeight, offsets, edges } = ring.bands;
  const band = Math.min(offsets.length - 2, Math.max(0, Math.floor((y - minY) / bandHeight)));
  for (let e = offsets[band]; e < offsets[band + 1]; e += 1) {
    const met = meet(edges[e]);
    if (met === ON_EDGE) return 0;
    if (met === CROSSES) inside = !inside;
  }
  return inside ? 1 : -1;
}

/**
 * Whether the ring lies inside the outer ring: their bounds first, then the
 * ring's first point off the outer ring's edges (a hole may touch its outer
 * ring); a ring lying wholly on those edges counts as inside.
 */
function ringInside(outer: Ring, ring: Ring): boolean {
  if (!boundsHold(outer.bounds, ring.bounds)) return false;
  for (const point of ring.positions) {
    const side = pointSide(outer, point);
    if (side !== 0) return side > 0;
  }
  return true;
}

/** Up to this many rings are all checked, without a grid. */
const UNINDEXED_RINGS = 16;
/** Rings whose bounds cover more cells than this are checked against every query. */
const WIDE_RING_CELLS = 16;

/**
 * An index of ring bounds on a uniform grid. It gives, in ascending order, the
 * rings whose bounds may hold given bounds: those registered in the cell of
 * their lower-left corner (a ring holding them covers that corner), and the
 * rings too wide to register cell by cell.
 */
function boundsIndex(rings: readonly Ring[]): (inner: Bounds) => readonly number[] {
  const all = rings.map((_, i) => i);
  if (rings.length <= UNINDEXED_RINGS) return () => all;
  let minX = Infinity;
  let minY = Infinity;
  let maxX = -Infinity;
  let maxY = -Infinity;
  for (const { bounds } of rings) {
    minX = Math.min(minX, bounds.minX);
    minY = Math.min(minY, bounds.minY);
    maxX = Math.max(maxX, bounds.maxX);
    maxY = Math.max(maxY, bounds.maxY);
  }
  const side = Math.ceil(Math.sqrt(rings.length));
  const cellWidth = (maxX - minX) / side || 1;
  const cellHeight = (maxY - minY) / side || 1;
  const column = (x: number) => Math.min(side - 1, Math.max(0, Math.floor((x - minX) / cellWidth)));
  const row = (y: number) => Math.min(side - 1, Math.max(0, Math.floor((y - minY) / cellHeight)));
  const cells: number[][] = Array.from({ length: side * side }, () => []);
  const wide: number[] = [];
  rings.forEach(({ bounds }, i) => {
    const [c0, c1, r0, r1] = [column(bounds.minX), column(bounds.maxX), row(bounds.minY), row(bounds.maxY)];
    if ((c1 - c0 + 1) * (r1 - r0 + 1) > WIDE_RING_CELLS) {
      wide.push(i);
      return;
    }
    for (let r = r0; r <= r1; r += 1) for (let c = c0; c <= c1; c += 1) cells[r * side + c].push(i);
  });
  return (inner) => {
    const cell = cells[row(inner.minY) * side + column(inner.minX)];
    if (wide.length === 0 || cell.length === 0) return wide.length === 0 ? cell : wide;
    return [...cell, ...wide].sort((a, b) => a - b);
  };
}

/**
 * Polygons by ring direction: each hole goes to the first outer ring holding
 * it, a hole inside none is dropped. Nothing when such a hole holds an outer
 * ring: the record stores its rings the other way round.
 */
function byDirection(rings: readonly Ring[]): Position[][][] | null {
  const outers = rings.filter((ring) => ring.area < 0);
  const holders = boundsIndex(outers);
  const polygons = outers.map((outer) => [outer.positions]);
  const strays: Ring[] = [];
  for (const hole of rings) {
    if (hole.area < 0) continue;
    const owner = holders(hole.bounds).find((k) => ringInside(outers[k], hole));
    if (owner === undefined) strays.push(hole);
    else polygons[owner].push(hole.positions);
  }
  if (strays.length > 0) {
    const strayHolders = boundsIndex(strays);
    if (outers.some((outer) => strayHolders(outer.bounds).some((k) => ringInside(strays[k], outer)))) return null;
  }
  return polygons;
}

/**
 * Polygons by nesting, whatever the directions: a ring inside an even number
 * of others is an outer ring, one inside an odd number a hole of the smallest
 * ring holding it.
 */
function byNesting(rings: readonly Ring[]): Position[][][] {
  const size = rings.map((ring) => Math.abs(ring.area));
  const holders = boundsIndex(rings);
  const parent = rings.map((ring, i) => {
    // Only a larger ring can hold this one; the smallest that does is its parent.
    const larger = holders(ring.bounds).filter((j) => size[j] > size[i]);
    larger.sort((a, b) => size[a] - size[b]);
    return larger.find((j) => ringInside(rings[j], ring)) ?? -1;
  });
  // Holders are strictly larger: from the largest ring down, a parent's depth is known first.
  const depth = new Array<number>(rings.length).fill(0);
  for (const i of rings.map((_, k) => k).sort((a, b) => size[b] - size[a])) {
    if (parent[i] >= 0) depth[i] = depth[parent[i]] + 1;
  }
  const polygonOf = new Map<number, Position[][]>();
  const polygons: Position[][][] = [];
  rings.forEach((ring, i) => {
    if (depth[i] % 2 !== 0) return;
    const polygon = [ring.positions];
    polygonOf.set(i, polygon);
    polygons.push(polygon);
  });
  rings.forEach((ring, i) => {
    if (depth[i] % 2 !== 0) polygonOf.get(parent[i])?.push(ring.positions);
  });
  return polygons;
}

/**
 * Closed rings to a Polygon or MultiPolygon, rings keeping the direction they
 * are stored in. Clockwise rings (negative area) are outer rings and the others
 * holes of the first outer ring that holds them; without any clockwise ring, or
 * when a counter-clockwise ring holds a clockwise one, the rings are assembled
 * by nesting instead.
 */
export function assembleShpPolygon(positions: readonly Position[][]): VectorGeometry {
  const rings: Ring[] = positions.map((ring) => ({ positions: ring, bounds: boundsOf(ring), area: ringSignedArea(ring) }));
  const polygons = (rings.some((ring) => ring.area < 0) && byDirection(rings)) || byNesting(rings);
  return polygons.length === 1 ? { type: 'Polygon', coordinates: polygons[0] } : { type: 'MultiPolygon', coordinates: polygons };
}
