// Test support: renders a component inside the studio and shell providers.
import { act, type ReactNode } from "react";
import { createRoot } from "react-dom/client";
import { ShellProvider } from "../../kit/shell-context";
import { StudioProvider } from "../../kit/studio-provider";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

/** Renders the element; the returned cleanup unmounts it. */
export async function renderInShell(element: ReactNode): Promise<{ host: HTMLElement; cleanup: () => void }> {
  const host = document.createElement("div");
  document.body.append(host);
  const root = createRoot(host);
  await act(async () =>
    root.render(
      <StudioProvider>
        <ShellProvider>{element}</ShellProvider>
      </StudioProvider>,
    ),
  );
  const cleanup = () => {
    act(() => root.unmount());
    host.remove();
  };
  return { host, cleanup };
}

/** Types into a controlled input the way a user does. */
export function typeInto(input: HTMLInputElement, value: string): void {
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(input, value);
  input.dispatchEvent(new Event("input", { bubbles: true }));
}
