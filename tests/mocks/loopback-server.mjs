// The common part of the loopback mocks: an HTTP server on 127.0.0.1 that
// records every request (with its body as text), allows any origin, answers
// 503 for the path prefixes that a test marks as failing, and hands everything
// else to `handle` (url, response, body).
import { createServer } from 'node:http';

export async function startRecordingServer(handle, { failing = [] } = {}) {
  const requests = [];
  let failingPrefixes = [...failing];
  const server = createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    const chunks = [];
    req.on('data', (chunk) => chunks.push(chunk));
    req.on('end', () => {
      const body = Buffer.concat(chunks).toString('utf8');
      requests.push({ path: url.pathname, query: Object.fromEntries(url.searchParams), method: req.method, headers: req.headers, search: url.search, body });
      res.setHeader('Access-Control-Allow-Origin', '*');
      if (failingPrefixes.some((prefix) => url.pathname.startsWith(prefix))) {
        res.writeHead(503, { 'Content-Type': 'text/plain' }).end('service unavailable');
        return;
      }
      handle(url, res, body);
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return {
    origin: `http://127.0.0.1:${port}`,
    requests,
    /** Replaces the list of path prefixes answered with 503. */
    setFailing: (prefixes) => {
      failingPrefixes = [...prefixes];
    },
    /** Requests whose path starts with the prefix. */
    hits: (prefix) => requests.filter((r) => r.path.startsWith(prefix)),
    close: () => new Promise((resolve) => server.close(resolve)),
    /** Lets the test process end while the server still listens. */
    unref: () => server.unref(),
  };
}
