// The channel benchmark inside a page (the body of an async function with
// the arguments `token` and `carrier`): 8 MB raw bodies through echo_raw_size, and
// small JSON calls on the POST path and on the message path. Answers a JSON
// text of the figures.
const auth = token ? { 'x-vistaroam-token': token } : {};
const post = (name, body, type) =>
  fetch('/ipc/' + name, { method: 'POST', headers: { ...auth, 'Content-Type': type }, body });
const message =
  carrier === 'desktop'
    ? (m) => window.webkit.messageHandlers.vistaroam.postMessage(m)
    : (m) =>
        fetch('/ipc-message', {
          method: 'POST',
          headers: { ...auth, 'Content-Type': 'application/json' },
          body: JSON.stringify(m),
        }).then((r) => r.json());
const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

const bytes = new Uint8Array(8 * 1024 * 1024);
for (let i = 0; i < bytes.length; i += 65536) crypto.getRandomValues(bytes.subarray(i, i + 65536));
// The body's hash is checked once, off the timed path; the timed calls
// check the size their echo reports.
const hex = (buffer) => [...new Uint8Array(buffer)].map((b) => b.toString(16).padStart(2, '0')).join('');
const warm = await (await post('echo_raw', bytes, 'application/octet-stream')).json();
if (warm.sha256 !== hex(await crypto.subtle.digest('SHA-256', bytes))) throw new Error('raw body arrived changed');
const rawOnce = async () => {
  const r = await post('echo_raw_size', bytes, 'application/octet-stream');
  const v = await r.json();
  if (v.size !== bytes.length) throw new Error('raw body arrived with ' + v.size + ' bytes');
};
await rawOnce(); // warm-up
const rounds = 12;
let t0 = performance.now();
for (let i = 0; i < rounds; i++) await rawOnce();
const rawSeconds = (performance.now() - t0) / 1000;

// Page timers are coarse (WebKit rounds to the millisecond), so each sample
// is the mean of a batch of ten calls; the figure is the median sample.
const small = { a: 1, text: 'small command' };
const sampleBatches = async (once) => {
  const samples = [];
  for (let batch = 0; batch < 25; batch++) {
    t0 = performance.now();
    for (let i = 0; i < 10; i++) await once();
    if (batch >= 3) samples.push((performance.now() - t0) / 10);
  }
  return median(samples);
};
const jsonMedianMs = await sampleBatches(async () => {
  const r = await post('echo_json', JSON.stringify(small), 'application/json');
  await r.json();
});
const messageMedianMs = await sampleBatches(async () => {
  const v = await message({ cmd: 'echo_json', payload: small, headers: {} });
  if (!v.ok) throw new Error(v.error);
});
return JSON.stringify({
  rawMBps: (rounds * bytes.length) / 1e6 / rawSeconds,
  jsonMedianMs,
  messageMedianMs,
});
