// How the counter's screens reach it and its customer box.
import { useStore } from "zustand";
import { useShellInstance } from "../shell/context";
import { counterOf, type Counter, type CounterState } from "./counter";
import { customerBoxOf, type CustomerBox, type CustomerBoxState } from "./customerSearch";

export function useCounter(): Counter {
  return counterOf(useShellInstance());
}

export function useCounterState<T>(select: (state: CounterState) => T): T {
  return useStore(useCounter().store, select);
}

export function useCustomerBox(): CustomerBox {
  return customerBoxOf(useShellInstance());
}

export function useCustomerBoxState<T>(select: (state: CustomerBoxState) => T): T {
  return useStore(useCustomerBox().store, select);
}
