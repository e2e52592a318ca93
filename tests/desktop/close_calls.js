// Runs inside the real window's page (as the body of an async function with
// the argument `calls`, the JSON text of a list of [command, arguments]):
// sends the calls in their order without awaiting their answers, and answers
// once all of them have reached the command core. The window closes while
// they are under way.
const json = (name, args) =>
  fetch('/ipc/' + name, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(args) });

for (const [name, args] of JSON.parse(calls)) json(name, args);
// Calls reach the core in the order they were sent: once this one is
// answered, every call before it is on its way.
await (await json('echo_json', { handedOn: true })).json();
return 'handed on';
