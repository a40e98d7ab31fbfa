// How screens reach the shell: the actions (never changing) and selectors
// over the state, so that a screen re-renders only when its slice changes.
import { createContext, useCallback, useContext, useEffect, useSyncExternalStore } from "react";
import { useStore } from "zustand";
import type { Command, CommandName } from "./commands";
import type { KeyState } from "./keySources";
import type { Shell, ShellActions, ShellState } from "./shellStore";

export const ShellContext = createContext<Shell | null>(null);

export function useShellInstance(): Shell {
  const shell = useContext(ShellContext);
  if (!shell) throw new Error("useShell outside the shell");
  return shell;
}

export function useShellActions(): ShellActions {
  return useShellInstance().actions;
}

export function useShellState<T>(select: (state: ShellState) => T): T {
  return useStore(useShellInstance().store, select);
}

/** The shell's state with what the areas tell the key table; `select` returns a value or a shallow-memoised one. */
export function useShellView<T>(select: (view: { state: ShellState; keys: KeyState }) => T): T {
  const shell = useShellInstance();
  const subscribe = useCallback(
    (listener: () => void) => {
      const stopState = shell.store.subscribe(listener);
      const stopKeys = shell.keys.subscribe(listener);
      return () => {
        stopState();
        stopKeys();
      };
    },
    [shell],
  );
  const view = () => select({ state: shell.store.getState(), keys: shell.keys.state() });
  return useSyncExternalStore(subscribe, view, view);
}

/**
 * Registers an area's commands for as long as the component is mounted
 * (pass a memoised map). A key that is no command's name fails to compile,
 * also when the map was built elsewhere.
 */
export function useCommands<T extends Partial<Record<CommandName, Command>>>(
  commands: T & Record<Exclude<keyof T, CommandName>, never>,
): void {
  const { actions } = useShellInstance();
  useEffect(() => actions.registerCommands(commands), [actions, commands]);
}
