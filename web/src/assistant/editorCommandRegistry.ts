// Placeholder editor command registry until the assistant lands: it keeps the
// commands registered with it and runs them between the transaction hooks, but
// no command sets are registered yet.
export interface EditorCommand {
  id: string;
  run(args: unknown): unknown;
}

export interface EditorCommandRegistryDeps {
  begin?(label: string, source: string, id: string): void;
  commit?(label: string, id: string): void;
  rollback?(label: string, id: string): void;
}

export function editorCommandRegistry(deps: EditorCommandRegistryDeps) {
  const commands = new Map<string, EditorCommand>();
  let transactions = 0;
  const register = (command: EditorCommand) => void commands.set(command.id, command);
  return {
    register,
    registerMany: (list: readonly EditorCommand[]) => list.forEach(register),
    get: (id: string) => commands.get(id),
    createAiTools: () => [],
    describeCapabilities: () => [...commands.keys()],
    async execute(id: string, args: unknown = {}, source = 'user'): Promise<unknown> {
      const command = commands.get(id);
      if (!command) throw new Error(`Unknown editor command: ${id}`);
      const transaction = `tx-${++transactions}`;
      deps.begin?.(id, source, transaction);
      try {
        const result = await command.run(args);
        deps.commit?.(id, transaction);
        return result;
      } catch (error) {
        deps.rollback?.(id, transaction);
        throw error;
      }
    },
  };
}
