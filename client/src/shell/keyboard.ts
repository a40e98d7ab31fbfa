// The one window-level key listener: in the capturing phase it sees every
// key before any field or dialog, asks the key table, and runs the command
// the table names, if an area has registered it.
import { useEffect } from "react";
import { focusOf, keyInputOf, resolve, type KeyContext } from "./keymap";
import type { Shell, ShellState } from "./shellStore";

export function keyContextOf(state: ShellState, focused: Element | null): KeyContext {
  const { keyState } = state;
  return {
    focus: focusOf(focused),
    dialogs: state.dialogs,
    sideLayer: state.sideLayer,
    cartCount: state.cart.length,
    searchText: keyState.searchText,
    searchResults: keyState.searchResults,
    busy: keyState.busy,
    paymentCanSubmit: keyState.paymentCanSubmit,
    lineEditorNominal: keyState.lineEditorNominal,
  };
}

export function useKeyTable(shell: Shell): void {
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const state = shell.store.getState();
      // The sign-in view has no window keys.
      if (!state.session) return;
      const result = resolve(keyInputOf(event), keyContextOf(state, document.activeElement));
      if (result.pass) return;
      const command = state.commands[result.command];
      // A command no area offers yet leaves the key its normal behaviour.
      if (!command) return;
      event.preventDefault();
      if (!result.passOn) event.stopPropagation();
      command(result.arg);
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [shell]);
}
