// A loopback double of the product's cloud service: login, register, refresh,
// me, feedback and AI chat, with bearer tokens that it issues itself. Records
// every request (method, path, body) for the tests. The chat answers with what
// the test's `chat` function returns (or promises) for the request body (404
// without one).
import { createServer } from 'node:http';
import { randomUUID } from 'node:crypto';

export async function startCloudService({ users = { ada: 'secret1' }, chat } = {}) {
  const requests = [];
  const accessTokens = new Map();
  const refreshTokens = new Map();
  const issue = (username) => {
    const accessToken = `at-${randomUUID()}`;
    const refreshToken = `rt-${randomUUID()}`;
    accessTokens.set(accessToken, username);
    refreshTokens.set(refreshToken, username);
    return { accessToken, refreshToken, expiresIn: 3600, user: { username, displayName: `${username} (mock)`, status: 'active', createdAt: '2026-01-02T03:04:05Z' } };
  };
  const send = (res, status, body) => res.writeHead(status, { 'Content-Type': 'application/json' }).end(JSON.stringify(body));
  const server = createServer((req, res) => {
    res.setHeader('Access-Control-Allow-Origin', '*');
    res.setHeader('Access-Control-Allow-Headers', 'Content-Type, Authorization');
    res.setHeader('Access-Control-Allow-Methods', 'GET, POST');
    if (req.method === 'OPTIONS') return void res.writeHead(204).end();
    let raw = '';
    req.on('data', (chunk) => (raw += chunk));
    req.on('end', () => {
      const url = new URL(req.url, 'http://127.0.0.1');
      let body = {};
      try {
        body = raw ? JSON.parse(raw) : {};
      } catch {
        return send(res, 400, { error: 'BAD_JSON' });
      }
      requests.push({ method: req.method, path: url.pathname, body });
      const bearer = (req.headers.authorization ?? '').replace(/^Bearer /, '');
      const user = accessTokens.get(bearer);
      switch (`${req.method} ${url.pathname}`) {
        case 'POST /api/auth/login':
          return users[body.username] === body.password ? send(res, 200, issue(body.username)) : send(res, 401, { error: 'INVALID_CREDENTIALS' });
        case 'POST /api/auth/register':
          if (users[body.username]) return send(res, 409, { error: 'USERNAME_TAKEN' });
          users[body.username] = body.password;
          return send(res, 200, issue(body.username));
        case 'POST /api/auth/refresh': {
          const owner = refreshTokens.get(body.refreshToken);
          if (!owner) return send(res, 401, { error: 'AUTH_EXPIRED' });
          refreshTokens.delete(body.refreshToken);
          return send(res, 200, issue(owner));
        }
        case 'GET /api/me':
          return user ? send(res, 200, { user: issue(user).user }) : send(res, 401, { error: 'TOKEN_EXPIRED' });
        case 'POST /api/feedback':
          return user ? send(res, 200, { ok: true }) : send(res, 401, { error: 'TOKEN_EXPIRED' });
        case 'POST /api/ai/chat':
          if (!user) return send(res, 401, { error: 'TOKEN_EXPIRED' });
          if (!chat) return send(res, 404, { error: 'NOT_FOUND' });
          // The answer may be a promise: a test holds it to keep a run waiting on the model.
          return void Promise.resolve(chat(body)).then((answer) => {
            if (!res.destroyed) send(res, 200, answer);
          });
        default:
          return send(res, 404, { error: 'NOT_FOUND' });
      }
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return {
    origin: `http://127.0.0.1:${port}`,
    requests,
    hits: (path) => requests.filter((r) => r.path === path),
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}
