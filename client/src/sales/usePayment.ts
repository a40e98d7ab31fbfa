// How the checkout's screens reach the payment and held-order runtimes.
import { useStore } from "zustand";
import { useShellInstance } from "../shell/context";
import { heldOrderListOf, type HeldOrderList, type HeldOrderListState } from "./heldOrderList";
import { paymentOf, type Payment, type PaymentState } from "./payment";

export function usePayment(): Payment {
  return paymentOf(useShellInstance());
}

export function usePaymentState<T>(select: (state: PaymentState) => T): T {
  return useStore(usePayment().store, select);
}

export function useHeldOrderList(): HeldOrderList {
  return heldOrderListOf(useShellInstance());
}

export function useHeldOrderListState(): HeldOrderListState {
  return useStore(useHeldOrderList().store);
}
