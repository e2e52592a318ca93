// A loopback stand-in for the Openverse audio API as the back end calls it:
// the search ("/v1/audio/?q=...&category=...&page=...&page_size=..."), one
// record ("/v1/audio/<id>/") and the audio files themselves
// ("/files/<id>.wav", short WAV tones served from the same origin), plus the
// token route for tests that set client credentials.
import { startRecordingServer } from './loopback-server.mjs';

/** The catalogue: durations in milliseconds, as Openverse gives them. */
export const OPENVERSE_RECORDS = [
  { id: 'ov-epic-1', title: 'Mountain Dawn', creator: 'Ada Sound', duration: 40_000, license: 'by', category: 'music', tags: ['epic', 'cinematic'] },
  { id: 'ov-epic-2', title: 'River Crossing', creator: 'Ben Tones', duration: 30_000, license: 'cc0', category: 'music', tags: ['epic', 'cinematic', 'documentary'] },
  { id: 'ov-calm-1', title: 'Still Lake', creator: 'Ada Sound', duration: 25_000, license: 'pdm', category: 'music', tags: ['calm', 'ambient'] },
  { id: 'ov-rain-1', title: 'Rain on Leaves', creator: 'Field Notes', duration: 8_000, license: 'cc0', category: 'sound_effect', tags: ['rain', 'nature', 'ambience'] },
];

// An unsigned 8-bit mono WAV of a 440 Hz tone, 8 kHz, `seconds` long.
export function wavTone(seconds, rate = 8000) {
  const samples = Math.max(1, Math.round(seconds * rate));
  const wav = Buffer.alloc(44 + samples);
  wav.write('RIFF', 0, 'ascii');
  wav.writeUInt32LE(36 + samples, 4);
  wav.write('WAVEfmt ', 8, 'ascii');
  wav.writeUInt32LE(16, 16);
  wav.writeUInt16LE(1, 20); // PCM
  wav.writeUInt16LE(1, 22); // mono
  wav.writeUInt32LE(rate, 24);
  wav.writeUInt32LE(rate, 28);
  wav.writeUInt16LE(1, 32);
  wav.writeUInt16LE(8, 34);
  wav.write('data', 36, 'ascii');
  wav.writeUInt32LE(samples, 40);
  for (let i = 0; i < samples; i += 1) wav[44 + i] = 128 + Math.round(60 * Math.sin((2 * Math.PI * 440 * i) / rate));
  return wav;
}

const DEFAULT_QUERIES = new Set(['cinematic documentary', 'nature ambience']);

// A record matches a query when any word of it is one of the record's tags
// or a word of its title; the default queries match the whole category.
function matches(record, query) {
  if (DEFAULT_QUERIES.has(query)) return true;
  const words = new Set([...record.tags, ...record.title.toLowerCase().split(/\s+/)]);
  return query.toLowerCase().split(/\s+/).some((word) => words.has(word));
}

export async function startOpenverse({ records = OPENVERSE_RECORDS } = {}) {
  let origin = '';
  const asResult = (record) => ({
    id: record.id,
    title: record.title,
    creator: record.creator,
    url: `${origin}/files/${record.id}.wav`,
    foreign_landing_url: `${origin}/landing/${record.id}`,
    duration: record.duration,
    license: record.license,
    license_url: `${origin}/licenses/${record.license}`,
    attribution: `"${record.title}" by ${record.creator}`,
    category: record.category,
  });
  const json = (res, status, body) => res.writeHead(status, { 'Content-Type': 'application/json' }).end(JSON.stringify(body));
  const server = await startRecordingServer((url, res) => {
    if (url.pathname === '/v1/audio/') {
      const query = url.searchParams.get('q') ?? '';
      const category = url.searchParams.get('category');
      const page = Number(url.searchParams.get('page') ?? 1);
      const size = Number(url.searchParams.get('page_size') ?? 20);
      const found = records.filter((record) => record.category === category && matches(record, query));
      const pageCount = Math.max(1, Math.ceil(found.length / size));
      return json(res, 200, { result_count: found.length, page_count: pageCount, page, results: found.slice((page - 1) * size, page * size).map(asResult) });
    }
    if (url.pathname === '/v1/auth_tokens/token/') return json(res, 200, { access_token: 'openverse-mock-token', expires_in: 36_000 });
    const record = /^\/v1\/audio\/([\w-]+)\/$/.exec(url.pathname);
    const known = record && records.find((r) => r.id === record[1]);
    if (known) return json(res, 200, asResult(known));
    const file = /^\/files\/([\w-]+)\.wav$/.exec(url.pathname);
    const audio = file && records.find((r) => r.id === file[1]);
    if (audio) {
      const body = wavTone(audio.duration / 1000);
      return res.writeHead(200, { 'Content-Type': 'audio/wav', 'Content-Length': body.length }).end(body);
    }
    return json(res, 404, { detail: 'Not found.' });
  });
  origin = server.origin;
  return {
    ...server,
    /** The entry of VISTAROAM_ENDPOINTS that points the back end here. */
    endpoints: { openverseApi: server.origin },
  };
}
