import { describe, expect, it } from 'vitest';
import { createCommandClient } from './commands';
import { backEndServes, type BridgeEnvironment, type ChannelMessage, type WindowOpRecord } from './environment';
import { localFileUrlFor } from './local-files';
import { createWindowOperations } from './window-ops';

interface SentRequest {
  url: string;
  method?: string;
  headers: Record<string, string>;
  body: unknown;
}

type Answer = Response | Error;

// A fetch that records each request and answers from a script, in order.
function fakeFetch(...answers: Answer[]) {
  const sent: SentRequest[] = [];
  const fetch = (async (input: RequestInfo | URL, init?: RequestInit) => {
    sent.push({
      url: String(input),
      method: init?.method,
      // As the request carries them: names in lower case.
      headers: Object.fromEntries(new Headers(init?.headers)),
      body: init?.body,
    });
    const answer = answers.shift();
    if (!answer) throw new Error(`unexpected request to ${String(input)}`);
    if (answer instanceof Error) throw answer;
    return answer;
  }) as typeof globalThis.fetch;
  return { fetch, sent };
}

const testHostPage = { protocol: 'http:', origin: 'http://127.0.0.1:4173' };
const desktopPage = { protocol: 'vistaroam:', origin: 'vistaroam://app' };

function clientFor(env: BridgeEnvironment) {
  const client = createCommandClient(() => env);
  return { client, windowOps: createWindowOperations(() => env, client) };
}

const json = (value: unknown, status = 200) => new Response(JSON.stringify(value), { status });
const text = (body: string, status: number) =>
  new Response(body, { status, headers: { 'Content-Type': 'text/plain; charset=utf-8' } });

// The rejection value is what a caller compares, so catch it as it is.
async function rejectionOf(promise: Promise<unknown>): Promise<unknown> {
  try {
    await promise;
  } catch (reason) {
    return reason;
  }
  throw new Error('the call resolved');
}

describe('invokeCommand', () => {
  it('posts the arguments as JSON to the command route and resolves the answer', async () => {
    const { fetch, sent } = fakeFetch(json({ path: '/tmp/a.vrproj', name: 'a' }), json(null));
    const { client } = clientFor({ fetch, location: testHostPage });

    await expect(client.invokeCommand('open_project_file', { path: '/tmp/a.vrproj' })).resolves.toEqual({
      path: '/tmp/a.vrproj',
      name: 'a',
    });
    await expect(client.invokeCommand('list_project_files')).resolves.toBeNull();

    expect(sent[0]).toMatchObject({
      url: '/ipc/open_project_file',
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: '{"path":"/tmp/a.vrproj"}',
    });
    expect(sent[1].body).toBe('{}');
  });

  it.each([
    ['a plain text', 'Export canceled', 500],
    ['quotes, a line break and non-ASCII', 'invalid args `request` for command `save_project_file`: "x"\nline 2 · 项目', 400],
    ['a not-found text', 'Command nope not found', 404],
  ])('rejects a non-2xx answer with exactly its text as a string (%s)', async (_label, message, status) => {
    const { fetch } = fakeFetch(text(message, status));
    const { client } = clientFor({ fetch, location: testHostPage });
    expect(await rejectionOf(client.invokeCommand('anything'))).toBe(message);
  });

  it.each([
    ['an empty body', '', null],
    ['a JSON string', '"Exported to /tmp/x.mp4"', 'Exported to /tmp/x.mp4'],
    ['false', 'false', false],
  ])('reads a 200 answer of %s', async (_label, body, value) => {
    const { fetch } = fakeFetch(new Response(body, { status: 200 }));
    await expect(clientFor({ fetch, location: testHostPage }).client.invokeCommand('x')).resolves.toBe(value);
  });

  it('rejects a 200 answer that is not JSON with a text naming the command', async () => {
    const { fetch } = fakeFetch(new Response('<html>', { status: 200 }));
    const reason = await rejectionOf(clientFor({ fetch, location: testHostPage }).client.invokeCommand('path_exists'));
    expect(typeof reason).toBe('string');
    expect(reason).toMatch(/^Invalid answer to command path_exists: /);
  });
});

describe('invokeCommandRaw', () => {
  it('sends the bytes untouched with percent-encoded header values', async () => {
    const { fetch, sent } = fakeFetch(json(null));
    const { client } = clientFor({ fetch, location: testHostPage });
    const bytes = new Uint8Array([0, 255, 10, 13, 37, 128]);

    await client.invokeCommandRaw('write_export_frame_bytes', bytes, {
      'frames-dir': '/tmp/帧 folder/100%',
      'frame-index': '7',
      'frame-ext': 'png',
    });

    const [request] = sent;
    expect(request.url).toBe('/ipc/write_export_frame_bytes');
    expect(Array.from(request.body as Uint8Array)).toEqual(Array.from(bytes));
    expect(request.headers).toEqual({
      'frames-dir': '%2Ftmp%2F%E5%B8%A7%20folder%2F100%25',
      'frame-index': '7',
      'frame-ext': 'png',
      'content-type': 'application/octet-stream',
    });
    expect(decodeURIComponent(request.headers['frames-dir'])).toBe('/tmp/帧 folder/100%');
  });

  it.each(['Content-Type', 'content-type', 'CONTENT-TYPE'])(
    'keeps the channel\'s content type when the caller sets %s',
    async (name) => {
      const { fetch, sent } = fakeFetch(json(null));
      await clientFor({ fetch, location: testHostPage }).client.invokeCommandRaw('echo_raw', new Uint8Array(1), {
        [name]: 'text/plain',
      });
      expect(sent[0].headers['content-type']).toBe('application/octet-stream');
    },
  );

  it.each([
    ['a header name the page cannot send', { 'bad name': 'x' }],
    ['a value with a lone surrogate', { 'frames-dir': 'a\uD800b' }],
  ])('rejects %s with a text and sends nothing', async (_label, headers) => {
    const { fetch, sent } = fakeFetch();
    const reason = await rejectionOf(
      clientFor({ fetch, location: testHostPage }).client.invokeCommandRaw('write_export_frame_bytes', new Uint8Array(1), headers),
    );
    expect(typeof reason).toBe('string');
    expect(reason).toMatch(/^Invalid headers for command write_export_frame_bytes: /);
    expect(sent).toHaveLength(0);
  });

  it.each([
    ['a whole Uint8Array', () => new Uint8Array([1, 2, 3])],
    ['an ArrayBuffer', () => new Uint8Array([1, 2, 3]).buffer],
    ['a view into a larger buffer', () => new Uint8Array([9, 1, 2, 3, 9]).subarray(1, 4)],
  ])('sends exactly the bytes of %s', async (_label, bytes) => {
    const { fetch, sent } = fakeFetch(json({ size: 3 }));
    const { client } = clientFor({ fetch, location: testHostPage });
    await expect(client.invokeCommandRaw('echo_raw', bytes())).resolves.toEqual({ size: 3 });
    expect(Array.from(new Uint8Array(await new Response(sent[0].body as BodyInit).arrayBuffer()))).toEqual([1, 2, 3]);
  });

  it('rejects with the exact text of a non-2xx answer', async () => {
    const { fetch } = fakeFetch(text('Invalid frame-index header: invalid digit found in string', 400));
    const reason = await rejectionOf(
      clientFor({ fetch, location: testHostPage }).client.invokeCommandRaw('write_export_frame_bytes', new Uint8Array(1), {}),
    );
    expect(reason).toBe('Invalid frame-index header: invalid digit found in string');
  });
});

describe('message fallback after a failed fetch', () => {
  const networkError = () => new TypeError('Failed to fetch');

  it('on the test host posts {cmd, payload, headers} to /ipc-message and settles by its reply', async () => {
    const { fetch, sent } = fakeFetch(
      networkError(),
      json({ ok: true, value: { echoed: 1 } }),
      networkError(),
      json({ ok: false, error: 'write_export_frame_bytes expected raw binary body' }),
    );
    const { client } = clientFor({ fetch, location: testHostPage });

    await expect(client.invokeCommand('echo_json', { echoed: 1 })).resolves.toEqual({ echoed: 1 });
    const reason = await rejectionOf(
      client.invokeCommandRaw('write_export_frame_bytes', new Uint8Array([9, 8]), { 'frame-ext': 'jpg' }),
    );
    expect(reason).toBe('write_export_frame_bytes expected raw binary body');

    expect(sent.map((r) => r.url)).toEqual(['/ipc/echo_json', '/ipc-message', '/ipc/write_export_frame_bytes', '/ipc-message']);
    expect(JSON.parse(sent[1].body as string)).toEqual({ cmd: 'echo_json', payload: { echoed: 1 }, headers: {} });
    // The message road carries JSON only: bytes become an array of numbers.
    expect(JSON.parse(sent[3].body as string)).toEqual({
      cmd: 'write_export_frame_bytes',
      payload: [9, 8],
      headers: { 'frame-ext': 'jpg' },
    });
  });

  it('in the desktop shell goes through the script message handler', async () => {
    const messages: ChannelMessage[] = [];
    const messageHandler = {
      postMessage: async (message: ChannelMessage) => {
        messages.push(message);
        return message.cmd === 'fails' ? { ok: false, error: 'Failed "here"\nreally' } : { ok: true, value: [1] };
      },
    };
    const { fetch } = fakeFetch(networkError(), networkError());
    const { client } = clientFor({ fetch, location: desktopPage, messageHandler });

    await expect(client.invokeCommand('works', { a: 'ü' })).resolves.toEqual([1]);
    expect(await rejectionOf(client.invokeCommand('fails'))).toBe('Failed "here"\nreally');
    expect(messages[0]).toEqual({ cmd: 'works', payload: { a: 'ü' }, headers: {} });
  });

  it.each([
    ['the desktop shell without a message handler', { fetch: fakeFetch(new TypeError('Load failed')).fetch, location: desktopPage }],
    ['the test host when /ipc-message fails too', { fetch: fakeFetch(new TypeError('Load failed'), new TypeError('again')).fetch, location: testHostPage }],
  ])('rejects with the fetch failure as a string in %s', async (_label, env) => {
    expect(await rejectionOf(clientFor(env).client.invokeCommand('x'))).toBe('Load failed');
  });

  it('rejects a fallback reply that is not {ok, value} or {ok, error}', async () => {
    const { fetch } = fakeFetch(networkError(), json({ value: 1 }));
    const reason = await rejectionOf(clientFor({ fetch, location: testHostPage }).client.invokeCommand('x'));
    expect(reason).toBe('Invalid answer to command x: not a reply');
  });

  it('does not fall back when the channel answered with an error status', async () => {
    const { fetch, sent } = fakeFetch(text('Command x not found', 404));
    await rejectionOf(clientFor({ fetch, location: testHostPage }).client.invokeCommand('x'));
    expect(sent).toHaveLength(1);
  });
});

describe('window operations', () => {
  const calls: Array<[string, (ops: ReturnType<typeof clientFor>['windowOps']) => Promise<unknown>, Record<string, unknown>]> = [
    ['window.minimize', (ops) => ops.minimizeWindow(), {}],
    ['window.toggleMaximize', (ops) => ops.toggleMaximizeWindow(), {}],
    ['window.close', (ops) => ops.closeWindow(), {}],
    ['window.startDragging', (ops) => ops.startDraggingWindow(), {}],
    ['window.isResizable', (ops) => ops.isWindowResizable(), {}],
    ['window.setResizable', (ops) => ops.setWindowResizable(false), { value: false }],
    ['window.setShadow', (ops) => ops.setWindowShadow(true), { value: true }],
    ['window.setFullscreen', (ops) => ops.setWindowFullscreen(true), { value: true }],
  ];

  it.each(calls)('%s travels on the channel in the desktop shell', async (op, call, args) => {
    const { fetch, sent } = fakeFetch(json(op === 'window.isResizable' ? false : null));
    const answer = await call(clientFor({ fetch, location: desktopPage }).windowOps);
    expect(sent[0].url).toBe(`/ipc/${op}`);
    expect(JSON.parse(sent[0].body as string)).toEqual(args);
    expect(answer).toBe(op === 'window.isResizable' ? false : null);
  });

  it('outside the desktop shell does nothing but note each operation', async () => {
    const { fetch, sent } = fakeFetch();
    const windowOpsLog: WindowOpRecord[] = [];
    const { windowOps } = clientFor({ fetch, location: testHostPage, windowOpsLog });
    for (const [, call] of calls) await call(windowOps);
    await expect(windowOps.isWindowResizable()).resolves.toBe(true);

    expect(sent).toHaveLength(0);
    expect(windowOpsLog.slice(0, calls.length)).toEqual(calls.map(([op, , args]) => ({ op, args })));
  });

  it('outside the desktop shell without a log resolves quietly', async () => {
    const { fetch } = fakeFetch();
    await expect(clientFor({ fetch, location: testHostPage }).windowOps.closeWindow()).resolves.toBeUndefined();
  });

  it('in the desktop shell rejects with the shell\'s text', async () => {
    const { fetch } = fakeFetch(text('window operation refused', 403));
    expect(await rejectionOf(clientFor({ fetch, location: desktopPage }).windowOps.minimizeWindow())).toBe(
      'window operation refused',
    );
  });
});

describe('localFileUrl', () => {
  it.each([
    [desktopPage, '/home/me/music/a b.mp3', 'vistaroam-file://local/%2Fhome%2Fme%2Fmusic%2Fa%20b.mp3'],
    [testHostPage, '/home/me/music/a b.mp3', 'http://127.0.0.1:4173/local/%2Fhome%2Fme%2Fmusic%2Fa%20b.mp3'],
    // Characters that would end or change the address stay part of the path.
    [desktopPage, '/tmp/#1?x=%.png', 'vistaroam-file://local/%2Ftmp%2F%231%3Fx%3D%25.png'],
    [testHostPage, '/tmp/项目/图.png', 'http://127.0.0.1:4173/local/%2Ftmp%2F%E9%A1%B9%E7%9B%AE%2F%E5%9B%BE.png'],
  ])('maps a path for a %o page', (location, path, url) => {
    expect(localFileUrlFor({ location }, path)).toBe(url);
    expect(decodeURIComponent(url.slice(url.indexOf('/local/') + '/local/'.length))).toBe(path);
  });
});

describe('backEndServes', () => {
  it.each([
    ['the desktop shell', 'vistaroam:', 'app', true],
    ['the loopback test host', 'http:', '127.0.0.1', true],
    ['a development server by name', 'http:', 'localhost', false],
    ['a page from another loopback address', 'http:', '127.0.0.2', false],
    ['an https page on 127.0.0.1', 'https:', '127.0.0.1', false],
  ])('%s: %s//%s has the back end: %s', (_what, protocol, hostname, served) => {
    expect(backEndServes({ protocol, hostname })).toBe(served);
  });
});
