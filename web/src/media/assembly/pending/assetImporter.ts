// Placeholder until asset import lands.
export function assetImporter(_deps: object) {
  return {};
}
