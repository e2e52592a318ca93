// Runs inside the real window's page (as the body of an async function with
// the argument `projectPath`): starts an audio search, then a save of a small
// project to `projectPath`, which waits behind the search on the command
// lane, and answers once both calls have reached the command core. Neither
// answer is awaited: the window closes while they are under way.
const json = (name, args) =>
  fetch('/ipc/' + name, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(args) });

json('search_online_audio', { request: { query: 'rain', category: 'sound-effect', page: 1, pageSize: 5 } });
json('save_project_file', {
  request: { path: projectPath, name: 'closing', document: { name: 'closing', marker: 'saved behind the search' } },
});
// Calls reach the core in the order they were sent: once this one is
// answered, the two before it are on the lane.
await (await json('echo_json', { handedOn: true })).json();
return 'handed on';
