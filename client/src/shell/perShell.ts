// One part per shell, made on first use: a second shell (a test's, a
// re-created app) gets its own, and a dropped shell takes its part with it.
import type { Shell } from "./shellStore";

/** The getter of a shell's part; `adopt` makes a part made elsewhere (with its own fakes, say) the shell's. */
export type PerShell<T> = ((shell: Shell) => T) & { adopt(shell: Shell, part: T): void };

export function perShell<T>(create: (shell: Shell) => T): PerShell<T> {
  const made = new WeakMap<Shell, T>();
  const partOf = (shell: Shell): T => {
    if (!made.has(shell)) made.set(shell, create(shell));
    return made.get(shell) as T;
  };
  return Object.assign(partOf, { adopt: (shell: Shell, part: T) => void made.set(shell, part) });
}
