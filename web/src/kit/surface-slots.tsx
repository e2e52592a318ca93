// Named elements of the shell that controllers outside React render into.
import { useLayoutEffect, useRef } from 'react';

const slots = new Map<string, Element>();

export function registerSurfaceSlot(name: string, element?: Element | null): void {
  if (element) slots.set(name, element);
  else slots.delete(name);
}

export function getSurfaceSlot(name: string): Element | null {
  return slots.get(name) ?? null;
}

/** An empty div registered under `name` once it is committed to the page. */
export function SurfaceSlot({ name, className }: { name: string; className?: string }) {
  const ref = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    registerSurfaceSlot(name, ref.current);
    return () => registerSurfaceSlot(name, null);
  }, [name]);
  return <div ref={ref} className={className} />;
}
