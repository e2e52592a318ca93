// Placeholder until the login dialog lands: nothing is mounted in its slot.
export function authSurface(_deps: object) {
  return { mountAuthSurface: () => undefined };
}
