// A loopback double of the MiniMax speech service: POST /v1/t2a_v2 answers the
// given MP3 bytes inline as hex, as the service does. Records every request
// (authorization header and parsed body) for the tests.
import { execFileSync } from 'node:child_process';
import { createServer } from 'node:http';

/** A short MP3 tone made by FFmpeg: `seconds` long. */
export function toneMp3(seconds = 1.2) {
  return execFileSync('ffmpeg', ['-v', 'error', '-f', 'lavfi', '-i', `sine=frequency=440:duration=${seconds}`, '-c:a', 'libmp3lame', '-b:a', '64k', '-f', 'mp3', 'pipe:1'], {
    maxBuffer: 8 * 1024 * 1024,
  });
}

export async function startSpeechService({ audio = toneMp3() } = {}) {
  const requests = [];
  const server = createServer((req, res) => {
    let raw = '';
    req.on('data', (chunk) => (raw += chunk));
    req.on('end', () => {
      const url = new URL(req.url, 'http://127.0.0.1');
      let body = null;
      try {
        body = JSON.parse(raw);
      } catch {
        // Recorded as null; the answer below still says what went wrong.
      }
      requests.push({ method: req.method, path: url.pathname, authorization: req.headers.authorization, body });
      const send = (status, value) => res.writeHead(status, { 'Content-Type': 'application/json' }).end(JSON.stringify(value));
      if (req.method !== 'POST' || url.pathname !== '/v1/t2a_v2') return send(404, { base_resp: { status_code: 404, status_msg: 'not found' } });
      if (!body || typeof body.text !== 'string' || !body.text) return send(400, { base_resp: { status_code: 2013, status_msg: 'text is required' } });
      send(200, { data: { audio: audio.toString('hex'), status: 2 }, base_resp: { status_code: 0, status_msg: 'success' } });
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  const origin = `http://127.0.0.1:${port}`;
  return { origin, endpoint: `${origin}/v1/t2a_v2`, requests, close: () => new Promise((resolve) => server.close(resolve)) };
}
