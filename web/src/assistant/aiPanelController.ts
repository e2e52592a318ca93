// Placeholder until the assistant lands: no session to clear, no assets to resolve.
export function aiPanelController(_deps: object) {
  return { clearAiAgentSession: () => undefined, createAiProjectContext: () => ({}), resolveAiAssetId: () => null };
}
