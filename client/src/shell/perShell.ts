// One part per shell, made on first use: a second shell (a test's, a
// re-created app) gets its own, and a dropped shell takes its part with it.
import type { Shell } from "./shellStore";

/** The getter of a shell's part; `adopt` makes a part made elsewhere (with its own fakes, say) the shell's. */
export type PerShell<T> = ((shell: Shell) => T) & { adopt(shell: Shell, part: T): void };

// Every shell's parts, each with the getter's way to forget it.
const partsOf = new WeakMap<Shell, { part: unknown; forget(): void }[]>();

export function perShell<T>(create: (shell: Shell) => T): PerShell<T> {
  const made = new WeakMap<Shell, T>();
  const keep = (shell: Shell, part: T) => {
    made.set(shell, part);
    const parts = partsOf.get(shell) ?? [];
    partsOf.set(shell, [
      ...parts.filter((p) => p.part !== part),
      { part, forget: () => made.get(shell) === part && made.delete(shell) },
    ]);
  };
  const partOf = (shell: Shell): T => {
    if (!made.has(shell)) keep(shell, create(shell));
    return made.get(shell) as T;
  };
  return Object.assign(partOf, { adopt: keep });
}

/**
 * Stops every part of the shell, the latest made first, and forgets them:
 * the next use makes new ones.
 */
export function disposeParts(shell: Shell): void {
  const parts = partsOf.get(shell) ?? [];
  partsOf.delete(shell);
  for (const { part, forget } of [...parts].reverse()) {
    forget();
    const dispose = (part as { dispose?: unknown } | null)?.dispose;
    if (typeof dispose === "function") (dispose as () => void).call(part);
  }
}
