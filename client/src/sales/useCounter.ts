// How the counter's screens reach it and its customer box.
import { useStore } from "zustand";
import { useShellInstance } from "../shell/context";
import { counterOf, type Counter, type CounterState } from "./counter";
import { customerSearchOf, type CustomerSearch, type CustomerSearchState } from "./customerSearch";

export function useCounter(): Counter {
  return counterOf(useShellInstance());
}

export function useCounterState<T>(select: (state: CounterState) => T): T {
  return useStore(useCounter().store, select);
}

export function useCustomerSearch(): CustomerSearch {
  return customerSearchOf(useShellInstance());
}

export function useCustomerSearchState<T>(select: (state: CustomerSearchState) => T): T {
  return useStore(useCustomerSearch().store, select);
}
