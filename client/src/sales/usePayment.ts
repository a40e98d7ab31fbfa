// How the checkout's screens reach the payment runtime.
import { useStore } from "zustand";
import { useShellInstance } from "../shell/context";
import { paymentOf, type Payment, type PaymentState } from "./payment";

export function usePayment(): Payment {
  return paymentOf(useShellInstance());
}

export function usePaymentState<T>(select: (state: PaymentState) => T): T {
  return useStore(usePayment().store, select);
}
