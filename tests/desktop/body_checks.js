// Runs inside the real window's page (as the body of an async function with
// the argument `megabytes`): sends a raw body of that many megabytes, then a
// small call, and answers a JSON text of both answers.
const raw = await fetch('/ipc/echo_raw', {
  method: 'POST',
  headers: { 'Content-Type': 'application/octet-stream' },
  body: new Uint8Array(Number(megabytes) * 1024 * 1024).fill(7),
});
const rawText = await raw.text();
const next = await fetch('/ipc/echo_json', {
  method: 'POST',
  headers: { 'Content-Type': 'application/json' },
  body: JSON.stringify({ after: true }),
});
return JSON.stringify({
  raw: { status: raw.status, text: rawText.slice(0, 300) },
  next: { status: next.status, text: await next.text() },
});
