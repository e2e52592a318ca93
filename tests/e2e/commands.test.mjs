// The real command surface behind the loopback test host, driven through the
// interface's own command client in headless Chromium: exact rejection texts,
// records in their field order, and export frames sent as raw bodies into an
// application folder whose path is not ASCII.
import assert from 'node:assert/strict';
import { chmodSync, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import {
  BRIDGE_MODULE_PATH,
  launchBrowser,
  missingPrerequisite,
  openApp,
  openGuardedPage,
  serveBridgeModules,
  startTestHost,
} from './harness.mjs';

const skip = missingPrerequisite();

describe('command surface through the test host', { skip: skip ?? false }, () => {
  let root;
  let labelPack;
  let host;
  let browser;
  let guarded;

  // Calls the client's export `fn` in the page; answers {value} or {rejection}.
  const callInPage = (fn, args) =>
    guarded.page.evaluate(
      async ({ modulePath, fn, args }) => {
        const bridge = await import(modulePath);
        const decoded = args.map((a) => (a && a.__bytes ? new Uint8Array(a.__bytes) : a));
        try {
          const value = await bridge[fn](...decoded);
          // Key order as written by the back end.
          return { value, keys: value && typeof value === 'object' ? Object.keys(value) : null };
        } catch (reason) {
          return { rejection: reason };
        }
      },
      { modulePath: BRIDGE_MODULE_PATH, fn, args },
    );
  const invoke = (name, args) => callInPage('invokeCommand', [name, args]);
  const invokeRaw = (name, bytes, headers) => callInPage('invokeCommandRaw', [name, { __bytes: bytes }, headers]);

  before(async () => {
    // The test host's current folder is the application root: a user folder
    // with Chinese characters, as on many users' machines.
    root = mkdtempSync(path.join(tmpdir(), '王芳-导出-'));
    labelPack = path.join(root, '地名 labels.tsv');
    writeFileSync(labelPack, '1\t北京\tBeijing\n');
    // Answers every file dialog with the label pack.
    const picker = path.join(root, 'picker.sh');
    writeFileSync(picker, `#!/bin/sh\nprintf '%s\\n' '${labelPack}'\n`);
    chmodSync(picker, 0o755);

    host = await startTestHost({ cwd: root, env: { VISTAROAM_PICKER: picker } });
    browser = await launchBrowser();
    guarded = await openGuardedPage(browser);
    await serveBridgeModules(guarded.page);
    await openApp(guarded.page, host.url, { waitUntil: 'commit' });
  });

  after(async () => {
    await browser?.close();
    await host?.stop();
    if (root) rmSync(root, { recursive: true, force: true });
    assert.deepEqual(guarded?.outsideRequests ?? [], [], 'no request may leave the machine');
  });

  it('rejects unknown names and unreadable arguments with their exact texts', async () => {
    const job = (fps) => ({
      settings: { resolution: '64x36', fps, format: 'png-sequence' },
      keyframes: [],
      duration: 1,
      capturedAt: '2026-01-01T00:00:00Z',
    });
    const cases = [
      ['Path_exists', { path: '/' }, 'Command Path_exists not found'],
      ['path_exist', { path: '/' }, 'Command path_exist not found'],
      ['read_text_file', { path: null }, 'invalid args `path` for command `read_text_file`: invalid type: null, expected a string'],
      [
        'begin_frame_export',
        { request: { job: job(29.97) } },
        'invalid args `request` for command `begin_frame_export`: invalid type: floating point `29.97`, expected u32',
      ],
      [
        'enqueue_export',
        { request: job(30) },
        'invalid args `job` for command `enqueue_export`: command enqueue_export missing required key job',
      ],
      [
        'fetch_osm_overpass',
        { request: { query: { text: '北京' } } },
        'invalid args `request` for command `fetch_osm_overpass`: invalid type: map, expected a string',
      ],
      [
        'search_online_audio',
        { request: { query: 'say "rain"', category: 'sound-effect', page: 1, pageSize: '24' } },
        'invalid args `request` for command `search_online_audio`: invalid type: string "24", expected u32',
      ],
    ];
    for (const [name, args, text] of cases) {
      assert.deepEqual(await invoke(name, args), { rejection: text }, name);
    }
  });

  it('answers plain values and records in their field order', async () => {
    assert.deepEqual(await invoke('path_exists', { path: root }), { value: true, keys: null });
    assert.deepEqual(await invoke('path_exists', { path: path.join(root, 'absent') }), { value: false, keys: null });

    const picked = await invoke('pick_label_pack_file', {});
    assert.deepEqual(picked.keys, ['fileName', 'path', 'sizeLabel', 'sourceText']);
    assert.deepEqual(picked.value, {
      fileName: '地名 labels.tsv',
      path: labelPack,
      sizeLabel: `${Buffer.byteLength(readFileSync(labelPack))} B`,
      sourceText: '1\t北京\tBeijing\n',
    });
  });

  it('streams raw frames into a frames folder whose path is not ASCII', async () => {
    const begun = await invoke('begin_frame_export', {
      request: {
        job: {
          settings: { resolution: '64x36', fps: 2, format: 'png-sequence', frameFormat: 'png', outputPath: '' },
          keyframes: [],
          overlayTracks: [],
          duration: 1,
          capturedAt: '2026-01-01T00:00:00Z',
        },
      },
    });
    assert.equal(begun.rejection, undefined, begun.rejection);
    assert.deepEqual(begun.keys, ['framesDir', 'outputPath', 'totalFrames', 'frameExtension', 'streaming', 'sessionId']);
    const session = begun.value;
    assert.ok(session.framesDir.startsWith(root), session.framesDir);
    assert.equal(session.streaming, false);

    try {
      const frame = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 7];
      const headers = { 'frames-dir': session.framesDir, 'frame-index': '1', 'frame-ext': session.frameExtension };
      assert.deepEqual(await invokeRaw('write_export_frame_bytes', frame, headers), { value: null, keys: null });
      assert.deepEqual([...readFileSync(path.join(session.framesDir, 'frame_000001.png'))], frame);

      // The transport's own texts.
      const { 'frame-index': _, ...noIndex } = headers;
      assert.deepEqual(await invokeRaw('write_export_frame_bytes', frame, noIndex), {
        rejection: 'Missing frame-index header',
      });
      assert.deepEqual(await invokeRaw('write_export_frame_bytes', frame, { ...headers, 'frame-index': '1e3' }), {
        rejection: 'Invalid frame-index header: invalid digit found in string',
      });
      assert.deepEqual(await invokeRaw('write_export_frame_bytes', frame, { ...headers, 'frame-index': '' }), {
        rejection: 'Invalid frame-index header: cannot parse integer from empty string',
      });
      // A frames folder that names another file up to a NUL is refused as such.
      const smuggled = `${labelPack}\u0000${'/..'.repeat(labelPack.split('/').length - 1)}${session.framesDir}`;
      assert.deepEqual(await invokeRaw('write_export_frame_bytes', frame, { ...headers, 'frames-dir': smuggled }), {
        rejection: 'Invalid frames-dir header: `frames-dir` holds a NUL character, which a path cannot contain',
      });
      assert.equal(readFileSync(labelPack, 'utf8'), '1\t北京\tBeijing\n');

      // A JSON body on the call road: the headers are read first, then the
      // body is refused, as on the message road below.
      const jsonCall = (hdrs) =>
        guarded.page.evaluate(
          async ({ hdrs, frame }) => {
            const encoded = Object.fromEntries(Object.entries(hdrs).map(([k, v]) => [k, encodeURIComponent(v)]));
            const res = await fetch('/ipc/write_export_frame_bytes', {
              method: 'POST',
              headers: { ...encoded, 'content-type': 'application/json' },
              body: JSON.stringify(frame),
            });
            return { status: res.status, text: await res.text() };
          },
          { hdrs, frame },
        );
      assert.deepEqual(await jsonCall(headers), {
        status: 500,
        text: 'write_export_frame_bytes expected raw binary body',
      });
      assert.deepEqual(await jsonCall(noIndex), { status: 500, text: 'Missing frame-index header' });

      // The message road carries the bytes as JSON: the headers still come
      // through and are read first, then the body is refused.
      const viaMessage = (hdrs) =>
        guarded.page.evaluate(
          async ({ hdrs, frame }) => {
            const res = await fetch('/ipc-message', {
              method: 'POST',
              headers: { 'content-type': 'application/json' },
              body: JSON.stringify({
                cmd: 'write_export_frame_bytes',
                payload: frame,
                headers: Object.fromEntries(Object.entries(hdrs).map(([k, v]) => [k, encodeURIComponent(v)])),
              }),
            });
            return res.json();
          },
          { hdrs, frame },
        );
      assert.deepEqual(await viaMessage(headers), {
        ok: false,
        error: 'write_export_frame_bytes expected raw binary body',
      });
      assert.deepEqual(await viaMessage(noIndex), { ok: false, error: 'Missing frame-index header' });
    } finally {
      await invoke('discard_frame_export', {
        request: { framesDir: session.framesDir, outputPath: session.outputPath },
      });
    }
    assert.equal(existsSync(session.framesDir), false);
  });
});
