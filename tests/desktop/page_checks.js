// Runs inside the real window's page (as the body of an async function with
// the argument `localPath`) and answers a JSON text of what it saw.
const out = {};
out.protocol = location.protocol;
out.href = location.href;
out.title = document.title;

const json = (name, args) =>
  fetch('/ipc/' + name, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(args) });

let r = await json('no_such_command', {});
out.notFound = { status: r.status, text: await r.text() };

const tricky = 'Bad "quote"\nsecond line, ü, 中文 \\ end';
r = await json('echo_error', { text: tricky });
const errorText = await r.text();
out.rejection = { status: r.status, exact: errorText === tricky, text: errorText };

r = await json('echo_json', { a: [1, 2, { b: 'ü' }], n: null });
out.echoJson = await r.json();

// 8 MB of pseudo-random bytes as a raw body with headers.
const bytes = new Uint8Array(8 * 1024 * 1024);
let seed = 12345;
for (let i = 0; i < bytes.length; i++) {
  seed = (seed * 1103515245 + 12345) >>> 0;
  bytes[i] = seed >>> 24;
}
const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
out.rawExpected = Array.from(digest, (b) => b.toString(16).padStart(2, '0')).join('');
r = await fetch('/ipc/echo_raw', {
  method: 'POST',
  headers: {
    'Content-Type': 'application/octet-stream',
    'frames-dir': encodeURIComponent('/tmp/frames ü'),
    'frame-index': '42',
    'x-echo-tag': 'Tag-1',
  },
  body: bytes,
});
out.raw = { status: r.status, value: await r.json() };

const post = (message) => window.webkit.messageHandlers.vistaroam.postMessage(message);
out.message = await post({ cmd: 'echo_json', payload: { x: 'ü', list: [1, 2, 3] }, headers: {} });
out.messageError = await post({ cmd: 'echo_error', payload: { text: tricky } });
out.messageNotFound = await post({ cmd: 'no_such_command', payload: {} });

r = await json('window.isResizable', {});
out.isResizable = await r.json();
r = await json('window.setTitle', { title: 'x' });
out.refusedOp = { status: r.status, text: await r.text() };

r = await fetch('vistaroam-file://local/' + encodeURIComponent(localPath), { headers: { Range: 'bytes=2-5' } });
out.localRange = { status: r.status, text: await r.text(), contentRange: r.headers.get('Content-Range') };

const worker = new Worker(URL.createObjectURL(new Blob(['postMessage(6 * 7)'], { type: 'text/javascript' })));
out.blobWorker = await new Promise((resolve) => {
  worker.onmessage = (e) => resolve(e.data);
  worker.onerror = () => resolve('error');
});
out.webgl = !!document.createElement('canvas').getContext('webgl');

out.storedBefore = localStorage.getItem('vistaroam-smoke');
localStorage.setItem('vistaroam-smoke', 'kept');

// Navigation away from the app origin is refused; the page stays.
location.href = 'vistaroam-file://local/' + encodeURIComponent(localPath);
window.open('vistaroam://elsewhere/index.html');
await new Promise((resolve) => setTimeout(resolve, 800));
out.afterNavigation = location.href;

return JSON.stringify(out);
