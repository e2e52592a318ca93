// A loopback stand-in for an Overpass interpreter: POST "/api/interpreter"
// with the form field "data" (the query), answered with the JSON of the
// test's `answer` function for that query. The query texts are recorded.
import { startRecordingServer } from './loopback-server.mjs';

/** A tagged way closed on itself (a polygon), a tagged road line and their untagged vertices. */
export const OVERPASS_ELEMENTS = [
  { type: 'node', id: 1, lat: 30.25, lon: 120.1 },
  { type: 'node', id: 2, lat: 30.25, lon: 120.12 },
  { type: 'node', id: 3, lat: 30.27, lon: 120.12 },
  { type: 'node', id: 4, lat: 30.27, lon: 120.1 },
  { type: 'way', id: 10, nodes: [1, 2, 3, 4, 1], tags: { highway: 'primary', name: '环湖路' } },
  { type: 'way', id: 11, nodes: [1, 3], tags: { highway: 'secondary' } },
];

export async function startOverpass({ answer = () => ({ version: 0.6, elements: OVERPASS_ELEMENTS }) } = {}) {
  const queries = [];
  const server = await startRecordingServer((url, res, body) => {
    if (url.pathname !== '/api/interpreter') return res.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found');
    const query = new URLSearchParams(body).get('data') ?? '';
    queries.push(query);
    res.writeHead(200, { 'Content-Type': 'application/json' }).end(JSON.stringify(answer(query)));
  });
  return {
    ...server,
    queries,
    /** The entry of VISTAROAM_ENDPOINTS that points the back end here (all five servers). */
    endpoints: { overpassServers: Array.from({ length: 5 }, () => `${server.origin}/api/interpreter`) },
  };
}
