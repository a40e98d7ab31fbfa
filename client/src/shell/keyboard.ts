// The one window-level key listener: in the capturing phase it sees every
// key before any field or dialog, asks the key table, and runs the command
// the table names, if an area has registered it.
import { useEffect } from "react";
import { focusOf, keyInputOf, resolve, ruleFor, type KeyContext, type KeyInput } from "./keymap";
import { inputTime, scanBurst, type ScanKey, type ScanTarget } from "./scanBurst";
import type { KeyState } from "./keySources";
import type { Shell, ShellState } from "./shellStore";

export function keyContextOf(state: ShellState, keyState: KeyState, focused: Element | null): KeyContext {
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

/** Where a key goes, as the scan rule asks it. */
export function scanTargetOf(context: KeyContext): ScanTarget {
  if (context.dialogs.length > 0) return "elsewhere";
  if (context.focus.productSearch) return "search";
  return context.focus.editable ? "elsewhere" : "noField";
}

export function scanKeyOf(event: KeyboardEvent, context: KeyContext): ScanKey {
  return {
    key: event.key,
    at: inputTime(event),
    repeat: event.repeat,
    ctrl: event.ctrlKey,
    alt: event.altKey,
    meta: event.metaKey,
    composing: event.isComposing,
    target: scanTargetOf(context),
  };
}

/**
 * Development builds only (the product writes no log): after
 * `window.sarivoTraceKeys = true` in the console, every key that resolves to
 * nothing tells why on the console.
 */
function traceUnresolved(input: KeyInput, context: KeyContext, why: string): void {
  if (!import.meta.env.DEV || (window as { sarivoTraceKeys?: unknown }).sarivoTraceKeys !== true) return;
  const rule = ruleFor(input, context);
  console.debug(`key ${input.key}: ${why}${rule >= 0 ? ` (rule ${rule})` : " (no rule)"}`, {
    input,
    focus: context.focus,
    dialogs: context.dialogs,
    sideLayer: context.sideLayer,
  });
}

export function useKeyTable(shell: Shell): void {
  useEffect(() => {
    const burst = scanBurst();
    const onKey = (event: KeyboardEvent) => {
      const state = shell.store.getState();
      // The sign-in view has no window keys.
      if (!state.session) return;
      const context = keyContextOf(state, shell.keys.state(), document.activeElement);
      // A scanner's burst, ended by its Enter: the code replaces whatever the search held.
      const scanned = burst.feed(scanKeyOf(event, context));
      const scan = scanned !== null ? state.commands["search.scan"] : undefined;
      if (scanned !== null && scan) {
        event.preventDefault();
        event.stopPropagation();
        scan(scanned);
        return;
      }
      const input = keyInputOf(event);
      const result = resolve(input, context);
      if (result.pass) {
        traceUnresolved(input, context, "left to the focused element");
        return;
      }
      const command = state.commands[result.command];
      // A command no area offers yet leaves the key its normal behaviour.
      if (!command) {
        traceUnresolved(input, context, `${result.command} has no handler now`);
        return;
      }
      event.preventDefault();
      if (!result.passOn) event.stopPropagation();
      command(result.arg);
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [shell]);
}
