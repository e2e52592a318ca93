// Placeholder until the assistant lands: its pane is not drawn.
export function aiAssistantController(_deps: object) {
  return { syncAiAssistantDialog: () => undefined };
}
