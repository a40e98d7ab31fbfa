// How the counter's screens reach it.
import { useStore } from "zustand";
import { useShellInstance } from "../shell/context";
import { counterOf, type Counter, type CounterState } from "./counter";

export function useCounter(): Counter {
  return counterOf(useShellInstance());
}

export function useCounterState<T>(select: (state: CounterState) => T): T {
  return useStore(useCounter().store, select);
}
