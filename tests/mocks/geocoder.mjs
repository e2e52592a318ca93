// A loopback stand-in for the place-search geocoder: GET /search answers the
// places whose name contains the query `q` (case-insensitive), at most `limit`.
import { startRecordingServer } from './loopback-server.mjs';

export const GEOCODER_PLACES = [
  {
    display_name: 'Lhasa, Chengguan District, Lhasa City, Tibet, China',
    lat: '29.6500',
    lon: '91.1000',
    boundingbox: ['29.55', '29.75', '90.95', '91.25'],
  },
  { display_name: 'Lhasa River, Tibet, China', lat: '29.3', lon: '90.9' },
  { display_name: 'Reykjavik, Capital Region, Iceland', lat: '64.1466', lon: '-21.9426' },
];

export async function startGeocoder({ places = GEOCODER_PLACES } = {}) {
  return startRecordingServer((url, res) => {
    if (url.pathname !== '/search') {
      res.writeHead(404).end();
      return;
    }
    const query = (url.searchParams.get('q') ?? '').toLowerCase();
    const limit = Number(url.searchParams.get('limit') ?? 10);
    const found = places.filter((p) => p.display_name.toLowerCase().includes(query)).slice(0, limit);
    res.writeHead(200, { 'Content-Type': 'application/json' }).end(JSON.stringify(found));
  });
}
