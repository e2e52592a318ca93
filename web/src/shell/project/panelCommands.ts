// Opening and closing panels from the project dialogs goes through the studio
// command table, which the composition root binds to the store and the dialog controller.
import { getStudioCommands } from "../../kit/studio-commands";

export function setPanelOpen(name: string, open: boolean): void {
  const commands = getStudioCommands();
  if (open) commands.openPanel(name);
  else commands.closePanel(name);
}
