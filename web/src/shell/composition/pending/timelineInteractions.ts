// Placeholder until pointer editing of the timeline lands.
export function timelineInteractions(_deps: object) {
  return {};
}
