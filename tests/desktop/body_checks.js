// Runs inside the real window's page (as the body of an async function with
// the argument `megabytes`): sends a raw body of that many megabytes, then a
// small call, and answers a JSON text of both answers (or of what failed).
const call = async (name, type, body) => {
  try {
    const r = await fetch('/ipc/' + name, { method: 'POST', headers: { 'Content-Type': type }, body });
    return { status: r.status, text: (await r.text()).slice(0, 300) };
  } catch (e) {
    return { failed: String(e) };
  }
};
const raw = await call('echo_raw', 'application/octet-stream', new Uint8Array(Number(megabytes) * 1024 * 1024).fill(7));
const next = await call('echo_json', 'application/json', JSON.stringify({ after: true }));
return JSON.stringify({ raw, next });
